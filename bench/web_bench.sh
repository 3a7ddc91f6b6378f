#!/usr/bin/env bash
# Requests per second for /brevant/info (keep-alive, 2 threads, 50 connections, wrk) side by
# side with nginx serving a static file of the same size, both on loopback in the same run,
# and the server's CPU time per request (all its threads or processes; other programs
# sharing the cores disturb it less than the rate). Prints one figure per line with its
# reference beside it. wrk and nginx are needed only here and are installed by this script
# when missing.
#   bench/web_bench.sh [build folder] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}
SECONDS_RUN=${2:-10}
BENCH="$BUILD_DIR/bench/bench_web_info"

need=()
command -v wrk >/dev/null || need+=(wrk)
[ -x /usr/sbin/nginx ] || need+=(nginx-light)
command -v curl >/dev/null || need+=(curl)
command -v python3 >/dev/null || need+=(python3)
command -v pgrep >/dev/null || need+=(procps)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  # A fresh machine has no package lists yet: read them first, or the install finds nothing.
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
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
SERVER_PID=$!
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

# CPU clock ticks (user and system) of the given processes so far.
ticks() {
  local t=0 p
  for p in "$@"; do
    [ -r "/proc/$p/stat" ] && t=$((t + $(awk '{print $14 + $15}' "/proc/$p/stat")))
  done
  echo "$t"
}
HZ=$(getconf CLK_TCK)
# wrk against $1 while the processes $2... serve it: "<requests per second> <CPU us per request>".
measure() {
  local url=$1
  shift
  local before after out
  before=$(ticks "$@")
  out=$(wrk -t2 -c50 -d"${SECONDS_RUN}s" "$url")
  after=$(ticks "$@")
  echo "$out" | awk -v t=$((after - before)) -v hz="$HZ" '
    /requests in/ { n = $1 }
    /^Requests\/sec:/ { r = $2 }
    END { printf "%s %.1f\n", r, (n > 0 ? t * 1e6 / hz / n : 0) }'
}
NGINX_MASTER=$(cat "$WORK/nginx.pid")
read -r BREVANT BREVANT_CPU < <(measure "$URL" "$SERVER_PID")
read -r NGINX NGINX_CPU < <(measure "http://127.0.0.1:$NGINX_PORT/info.html" "$NGINX_MASTER" $(pgrep -P "$NGINX_MASTER"))
echo "page_bytes                 $SIZE"
echo "brevant_info_requests_s    $BREVANT"
echo "nginx_static_requests_s    $NGINX   (reference)"
awk -v a="$BREVANT" -v b="$NGINX" 'BEGIN { printf "ratio_brevant_to_nginx     %.2f   (goal >= 0.80)\n", a / b }'
echo "brevant_info_cpu_us_req    $BREVANT_CPU"
echo "nginx_static_cpu_us_req    $NGINX_CPU   (reference)"
awk -v a="$BREVANT_CPU" -v b="$NGINX_CPU" 'BEGIN { printf "ratio_nginx_to_brevant_cpu %.2f\n", (a > 0 ? b / a : 0) }'
