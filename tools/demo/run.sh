#!/bin/sh
# The demo: a conference server on a free loopback port and the agent signed
# in to it as alice. Ctrl-C, or quitting the agent, stops both.
#   tools/demo/run.sh <release build folder> <demo folder>
set -eu
build=$1
demo=$2
port=$("$build/tools/demo/makedemo" "$demo" "$build/tools/media-client/ClientZT")
export QUORVANE_DATA_ROOT="$(cd "$demo" && pwd)/data"
export QUORVANE_REGISTRY="$(cd "$demo" && pwd)/registry.ini"
"$build/tools/conference-server/conference-server" --users "$demo/users.ini" --port "$port" > "$demo/server.log" 2>&1 &
server=$!
stop() { kill "$server" 2>/dev/null || true; kill "${agent:-}" 2>/dev/null || true; }
trap stop INT TERM EXIT
echo "conference server on 127.0.0.1:$port (log: $demo/server.log); users alice, bob (answers chat), carol"
"$build/agent/AgentKOVE" &
agent=$!
wait "$agent" || true
