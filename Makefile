# The two commands of the README.
#   make test   install what the build needs, build with the sanitizers, run every test,
#               then build the fuzz targets with clang and run each for a few seconds
#   make demo   build the three programs, lay them out with the demo users, start the
#               conference server and the agent signed in to it

# What the three programs need to build and run, and what the tests need besides.
PACKAGES_demo := cmake ninja-build g++ pkg-config qt6-base-dev nettle-dev zlib1g-dev libssl-dev \
                 libkrb5-dev libasound2-dev libzip-dev xdg-utils
PACKAGES_test := $(PACKAGES_demo) libgtest-dev libgmock-dev libbenchmark-dev krb5-kdc \
                 krb5-admin-server krb5-user clang libclang-rt-14-dev xvfb dbus-daemon \
                 libreoffice-impress-nogui poppler-utils openbox libfuse3-dev fuse3 \
                 libxcb1-dev e2fsprogs mount

BUILD_TEST := build/test
BUILD_RELEASE := build/release
BUILD_FUZZ := build/fuzz
JOBS ?= $(shell nproc)
export LSAN_OPTIONS := suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS := print_stacktrace=1
export QT_QPA_PLATFORM := offscreen

.PHONY: test demo test-deps demo-deps

test-deps demo-deps: %-deps:
	@missing=$$(for p in $(PACKAGES_$*); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" -ne 0 ]; then \
	    echo "These Debian packages are missing. Install them, then run make $* again:"; \
	    echo "  sudo apt-get install -y" $$missing; \
	    exit 1; \
	  fi; \
	  echo "Installing:" $$missing; \
	  export DEBIAN_FRONTEND=noninteractive; \
	  apt-get install -y --no-install-recommends $$missing || \
	    { apt-get update && apt-get install -y --no-install-recommends $$missing; }; \
	fi

test: test-deps
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON
	cmake --build $(BUILD_TEST)
	cd $(BUILD_TEST) && ctest --output-on-failure -j$(JOBS)
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_FUZZ=ON
	cmake --build $(BUILD_FUZZ)
	cd $(BUILD_FUZZ) && ctest --output-on-failure -j$(JOBS) -L fuzz

demo: demo-deps
	cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF
	cmake --build $(BUILD_RELEASE) --target AgentKOVE conference-server ClientZT Setuvia component-registrar MentavoTagger makedemo
	env -u QT_QPA_PLATFORM tools/demo/run.sh $(BUILD_RELEASE) build/demo
