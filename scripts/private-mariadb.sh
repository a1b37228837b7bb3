#!/usr/bin/env bash
# A private MariaDB server for tests and the demo: its own data directory, port and socket, never the
# system server.
#   private-mariadb.sh start DIR [PORT]   creates DIR/db on first use, starts the server, loads the schema
#                                          once, writes DIR/connection.env (KELVARA_DB_HOST/PORT/USER/...)
#   private-mariadb.sh stop DIR           stops it
set -euo pipefail

cmd=${1:-}; dir=${2:-}
[[ -n "$cmd" && -n "$dir" ]] || { echo "usage: $0 start|stop DIR [PORT]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=mariadb-common.sh
source "$here/mariadb-common.sh"

running() { [[ -f "$dir/db.pid" ]] && kill -0 "$(cat "$dir/db.pid")" 2>/dev/null; }

case "$cmd" in
start)
  mkdir -p "$dir"; dir=$(cd "$dir" && pwd)
  if running; then echo "private-mariadb: already running in $dir"; exit 0; fi
  port=${3:-$( [[ -f "$dir/port" ]] && cat "$dir/port" || free_port )}
  echo "$port" > "$dir/port"
  fresh=0
  if [[ ! -d "$dir/db/mysql" ]]; then
    fresh=1
    install_data_dir "$dir" --user=root || exit 1
  fi
  mkdir -p "$dir/tmp"
  "$(find_bin mariadbd)" --no-defaults --user=root "${small[@]}" --datadir="$dir/db" --tmpdir="$dir/tmp" --socket="$dir/db.sock" \
    --port="$port" --bind-address=127.0.0.1 --pid-file="$dir/db.pid" --log-error="$dir/db.err" \
    --skip-name-resolve --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    > /dev/null 2>&1 &
  for _ in $(seq 1 300); do answers "$port" && break; sleep 0.1; done
  answers "$port" || { echo "private-mariadb: server did not come up, see $dir/db.err" >&2; exit 1; }
  if (( fresh )); then
    load_schema "$port" "$dir/db.sock"
  fi
  write_connection_env "$dir" "$port"
  echo "private-mariadb: running on 127.0.0.1:$port (data in $dir)"
  ;;
stop)
  if running; then
    pid=$(cat "$dir/db.pid"); kill -TERM "$pid"
    for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  fi
  echo "private-mariadb: stopped"
  ;;
*) echo "usage: $0 start|stop DIR [PORT]" >&2; exit 2 ;;
esac
