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
schema="$here/../tests/fixtures/attendance-schema.sql"
user=kelvara; password=kelvara-test-pw; database=attendance

find_bin() { command -v "$1" 2>/dev/null || { [[ -x /usr/sbin/$1 ]] && echo /usr/sbin/$1; } || { echo "missing $1; run scripts/setup.sh" >&2; exit 1; }; }

free_port() {
  python3 - <<'PY' 2>/dev/null || echo $((20000 + RANDOM % 20000))
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

running() { [[ -f "$dir/db.pid" ]] && kill -0 "$(cat "$dir/db.pid")" 2>/dev/null; }

# A test server needs little: a small redo log and buffer pool keep a data directory near 30 MB instead
# of 130 MB, which matters when several run at once in a small /dev/shm or temp folder.
small=(--innodb-log-file-size=8M --innodb-buffer-pool-size=32M)

case "$cmd" in
start)
  mkdir -p "$dir"; dir=$(cd "$dir" && pwd)
  if running; then echo "private-mariadb: already running in $dir"; exit 0; fi
  port=${3:-$( [[ -f "$dir/port" ]] && cat "$dir/port" || free_port )}
  echo "$port" > "$dir/port"
  fresh=0
  if [[ ! -d "$dir/db/mysql" ]]; then
    fresh=1
    cat > "$dir/init.sql" <<SQL
FLUSH PRIVILEGES;
CREATE DATABASE IF NOT EXISTS $database CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER IF NOT EXISTS '$user'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL ON $database.* TO '$user'@'127.0.0.1';
SQL
    # Its own temporary folder: servers being set up at the same time would otherwise meet in /tmp,
    # where their bootstrap temporary tables can collide.
    mkdir -p "$dir/tmp"
    if ! "$(find_bin mariadb-install-db)" --no-defaults --user=root --datadir="$dir/db" --tmpdir="$dir/tmp" \
      --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
      "${small[@]}" --extra-file="$dir/init.sql" > "$dir/install.log" 2>&1; then
      echo "private-mariadb: setting up the data directory failed:" >&2
      grep -iE "error|abort" "$dir/install.log" | head -5 >&2
      rm -rf "$dir/db"
      exit 1
    fi
  fi
  mkdir -p "$dir/tmp"
  "$(find_bin mariadbd)" --no-defaults --user=root "${small[@]}" --datadir="$dir/db" --tmpdir="$dir/tmp" --socket="$dir/db.sock" \
    --port="$port" --bind-address=127.0.0.1 --pid-file="$dir/db.pid" --log-error="$dir/db.err" \
    --skip-name-resolve --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    > /dev/null 2>&1 &
  for _ in $(seq 1 300); do
    mariadb-admin --no-defaults --protocol=TCP -h127.0.0.1 -P"$port" -u"$user" -p"$password" ping >/dev/null 2>&1 && break
    sleep 0.1
  done
  mariadb-admin --no-defaults --protocol=TCP -h127.0.0.1 -P"$port" -u"$user" -p"$password" ping >/dev/null 2>&1 \
    || { echo "private-mariadb: server did not come up, see $dir/db.err" >&2; exit 1; }
  if (( fresh )); then
    mariadb --no-defaults --protocol=TCP -h127.0.0.1 -P"$port" -u"$user" -p"$password" "$database" < "$schema"
    # A second account with only what a site grants the program: SELECT, INSERT and UPDATE on the two
    # tables (no CREATE TEMPORARY TABLES).
    mariadb --no-defaults --socket="$dir/db.sock" -uroot <<SQL
CREATE USER IF NOT EXISTS '${user}_limited'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT SELECT, INSERT, UPDATE ON $database.tbRwKehadiran TO '${user}_limited'@'127.0.0.1';
GRANT SELECT, INSERT, UPDATE ON $database.tbPegawai TO '${user}_limited'@'127.0.0.1';
SQL
  fi
  cat > "$dir/connection.env" <<ENV
KELVARA_DB_HOST=127.0.0.1
KELVARA_DB_PORT=$port
KELVARA_DB_USER=$user
KELVARA_DB_PASSWORD=$password
KELVARA_DB_NAME=$database
KELVARA_DB_LIMITED_USER=${user}_limited
ENV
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
