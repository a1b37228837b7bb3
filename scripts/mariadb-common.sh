# What a private MariaDB server and a private Galera cluster share: the accounts, the schema and the
# connection.env that tests and the demo read. Sourced, not run.

here=${here:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)}
schema="$here/../tests/fixtures/attendance-schema.sql"
user=kelvara; password=kelvara-test-pw; database=attendance

find_bin() { command -v "$1" 2>/dev/null || { [[ -x /usr/sbin/$1 ]] && echo /usr/sbin/$1; } || { echo "missing $1; run scripts/setup.sh" >&2; exit 1; }; }

free_port() {
  python3 - <<'PY' 2>/dev/null || echo $((20000 + RANDOM % 20000))
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

# A test server needs little: a small redo log and buffer pool keep a data directory near 30 MB instead
# of 130 MB, which matters when several run at once in a small /dev/shm or temp folder.
small=(--innodb-log-file-size=8M --innodb-buffer-pool-size=32M)

# The statements mariadb-install-db runs with the grant tables off: the database and the program's account.
write_init_sql() {
  cat > "$1" <<SQL
FLUSH PRIVILEGES;
CREATE DATABASE IF NOT EXISTS $database CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER IF NOT EXISTS '$user'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL ON $database.* TO '$user'@'127.0.0.1';
SQL
}

# mariadb-install-db into DIR/db (tmpdir DIR/tmp), logging to DIR/install.log; extra options follow.
install_data_dir() {
  local dir=$1; shift
  mkdir -p "$dir/tmp"
  write_init_sql "$dir/init.sql"
  if ! "$(find_bin mariadb-install-db)" --no-defaults --datadir="$dir/db" --tmpdir="$dir/tmp" \
    --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
    "${small[@]}" --extra-file="$dir/init.sql" "$@" > "$dir/install.log" 2>&1; then
    echo "$(basename "$0"): setting up the data directory failed:" >&2
    grep -iE "error|abort" "$dir/install.log" | head -5 >&2
    rm -rf "$dir/db"
    return 1
  fi
}

answers() { mariadb-admin --no-defaults --protocol=TCP -h127.0.0.1 -P"$1" -u"$user" -p"$password" ping >/dev/null 2>&1; }

# The schema, and a second account with only what a site grants the program: SELECT, INSERT and UPDATE
# on the two tables (no CREATE TEMPORARY TABLES).
load_schema() {
  local port=$1 socket=$2
  mariadb --no-defaults --protocol=TCP -h127.0.0.1 -P"$port" -u"$user" -p"$password" "$database" < "$schema"
  mariadb --no-defaults --socket="$socket" -uroot <<SQL
CREATE USER IF NOT EXISTS '${user}_limited'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT SELECT, INSERT, UPDATE ON $database.tbRwKehadiran TO '${user}_limited'@'127.0.0.1';
GRANT SELECT, INSERT, UPDATE ON $database.tbPegawai TO '${user}_limited'@'127.0.0.1';
SQL
}

write_connection_env() {
  cat > "$1/connection.env" <<ENV
KELVARA_DB_HOST=127.0.0.1
KELVARA_DB_PORT=$2
KELVARA_DB_USER=$user
KELVARA_DB_PASSWORD=$password
KELVARA_DB_NAME=$database
KELVARA_DB_LIMITED_USER=${user}_limited
ENV
}
