#!/bin/sh
# The demo: a conference server on free loopback ports (the agents' and the
# tunnels') and the agent signed in to it as alice. Ctrl-C, or quitting the agent, stops both.
#   tools/demo/run.sh <release build folder> <demo folder>
# For starting things by hand, the server's command is kept as
# <demo folder>/start-server.sh and the programs' environment as
# <demo folder>/env.sh.
set -eu
build=$1
demo=$2
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
build=$(cd "$build" && pwd)
# One demo at a time from a folder: a second would lay out the settings and
# the installation under the programs of the first. The children do not hold
# the lock: it ends with this script.
exec 9>>"$demo/demo.lock"
if ! flock -n 9; then
  echo "A demo already runs from $demo: stop it (Ctrl-C on its terminal, or quit its agent) first." >&2
  exit 1
fi
# Qt and the programs' locks and sockets want a runtime folder of the user's
# own; a terminal outside a desktop session has none, so the demo makes one.
runtime=
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  runtime="$demo/runtime"
  # A local socket's path has room for 107 bytes: "<folder>/quorvane/TKOVEINFO.window".
  if [ ${#runtime} -gt 80 ]; then
    runtime=$(mktemp -d /tmp/quorvane-demo.XXXXXX)
  elif [ -L "$runtime" ] || { [ -e "$runtime" ] && [ ! -d "$runtime" ]; }; then
    echo "$runtime is not a folder: remove it and start the demo again." >&2
    exit 1
  else
    mkdir -p "$runtime"
    chmod 700 "$runtime"
  fi
  export XDG_RUNTIME_DIR="$runtime"
fi
ports=$("$build/tools/demo/makedemo" "$demo" 9>&-)
port=${ports% *}
http_port=${ports#* }
{
  echo "export QUORVANE_DATA_ROOT=\"$demo/data\""
  echo "export QUORVANE_REGISTRY=\"$demo/registry.ini\""
  if [ -n "$runtime" ]; then echo "export XDG_RUNTIME_DIR=\"$runtime\""; fi
  echo "# The stand-in media client shows which conference it runs."
  echo "export QUORVANE_MEDIA_CLIENT_WINDOW=1"
} > "$demo/env.sh"
. "$demo/env.sh"
cat > "$demo/start-server.sh" <<EOF2
#!/bin/sh
exec "$build/tools/conference-server/conference-server" --users "$demo/users.ini" --port $port --http-port $http_port --contact-requests
EOF2
chmod +x "$demo/start-server.sh"
# Ctrl-C reaches the whole group, but a program the shell has just started in
# the background ignores it until it listens for it: stopping sends both TERM.
# It can come before the shell has kept a program's number, so it ends the
# last program started as well, and the script starts no other after it; it
# can come while the shell is still turning into the program, which then never
# hears of it, so a second TERM follows.
server=
stop() { kill ${server:+"$server"} ${!:+"$!"} 2>/dev/null || true; }
trap 'stop; sleep 1; stop; exit 0' INT TERM
trap stop EXIT
# Emptied before the announcement: what it holds is this server's.
: > "$demo/server.log"
"$demo/start-server.sh" > "$demo/server.log" 2>&1 9>&- &
server=$!
echo "conference server on 127.0.0.1:$port (tunnels on port $http_port; log: $demo/server.log); users alice, bob and carol (they answer chat and calls; \"call me\" in a chat makes them call)"
"$build/agent/AgentKOVE" 9>&- &
wait "$!" || true
