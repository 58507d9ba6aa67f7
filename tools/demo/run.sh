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
ports=$("$build/tools/demo/makedemo" "$demo")
port=${ports% *}
http_port=${ports#* }
demo=$(cd "$demo" && pwd)
build=$(cd "$build" && pwd)
cat > "$demo/env.sh" <<EOF
export QUORVANE_DATA_ROOT="$demo/data"
export QUORVANE_REGISTRY="$demo/registry.ini"
# The stand-in media client shows which conference it runs.
export QUORVANE_MEDIA_CLIENT_WINDOW=1
EOF
. "$demo/env.sh"
cat > "$demo/start-server.sh" <<EOF
#!/bin/sh
exec "$build/tools/conference-server/conference-server" --users "$demo/users.ini" --port $port --http-port $http_port --contact-requests
EOF
chmod +x "$demo/start-server.sh"
"$demo/start-server.sh" > "$demo/server.log" 2>&1 &
server=$!
stop() { kill "$server" 2>/dev/null || true; kill "${agent:-}" 2>/dev/null || true; }
trap stop INT TERM EXIT
echo "conference server on 127.0.0.1:$port (tunnels on port $http_port; log: $demo/server.log); users alice, bob and carol (they answer chat and calls; \"call me\" in a chat makes them call)"
"$build/agent/AgentKOVE" &
agent=$!
wait "$agent" || true
