#!/usr/bin/env bash
# Requests per second for /brevant/info (keep-alive, 2 threads, 50 connections, wrk) side by
# side with nginx serving a static file of the same size, both on loopback in the same run.
# Prints one figure per line with its reference beside it. wrk and nginx are needed only
# here and are installed by this script when missing.
#   bench/web_bench.sh [build folder] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}
SECONDS_RUN=${2:-10}
BENCH="$BUILD_DIR/bench/bench_web_info"

need=()
command -v wrk >/dev/null || need+=(wrk)
[ -x /usr/sbin/nginx ] || need+=(nginx-light)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
[ -x "$BENCH" ] || cmake --build "$BUILD_DIR" --target bench_web_info >/dev/null

WORK=$(mktemp -d /tmp/brevant-webbench.XXXXXX)
cleanup() {
  [ -n "${FEED_PID:-}" ] && kill "$FEED_PID" 2>/dev/null || true
  [ -f "$WORK/nginx.pid" ] && kill "$(cat "$WORK/nginx.pid")" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# The Brevant server: runs until its input (a pipe held open by a sleeping process) ends.
mkfifo "$WORK/feed"
sleep 100000 > "$WORK/feed" &
FEED_PID=$!
"$BENCH" < "$WORK/feed" > "$WORK/server.out" &
for _ in $(seq 50); do grep -q '^port ' "$WORK/server.out" 2>/dev/null && break; sleep 0.1; done
PORT=$(awk '/^port /{print $2}' "$WORK/server.out")
URL="http://127.0.0.1:$PORT/brevant/info"
SIZE=$(curl -s "$URL" | wc -c)

# nginx with a file of the same size.
mkdir -p "$WORK/www" "$WORK/tmp"
head -c "$SIZE" /dev/zero | tr '\0' 'x' > "$WORK/www/info.html"
NGINX_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
cat > "$WORK/nginx.conf" <<CONF
worker_processes auto;
pid $WORK/nginx.pid;
error_log $WORK/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $WORK/tmp; proxy_temp_path $WORK/tmp; fastcgi_temp_path $WORK/tmp;
  uwsgi_temp_path $WORK/tmp; scgi_temp_path $WORK/tmp;
  keepalive_requests 1000000;
  server { listen 127.0.0.1:$NGINX_PORT; root $WORK/www; }
}
CONF
/usr/sbin/nginx -c "$WORK/nginx.conf" -p "$WORK" 2>/dev/null
sleep 0.5

rps() { wrk -t2 -c50 -d"${SECONDS_RUN}s" "$1" | awk '/^Requests\/sec:/{print $2}'; }
BREVANT=$(rps "$URL")
NGINX=$(rps "http://127.0.0.1:$NGINX_PORT/info.html")
echo "page_bytes                 $SIZE"
echo "brevant_info_requests_s    $BREVANT"
echo "nginx_static_requests_s    $NGINX   (reference)"
awk -v a="$BREVANT" -v b="$NGINX" 'BEGIN { printf "ratio_brevant_to_nginx     %.2f   (goal >= 0.50)\n", a / b }'
