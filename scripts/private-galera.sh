#!/usr/bin/env bash
# A private three-node Galera cluster on 127.0.0.1 for tests: each node with its own data directory,
# my.cnf and ports (SQL, group communication, incremental and full state transfer), never the system
# server. Node 1 is set up as private-mariadb.sh sets up its server (the same accounts and schema) and
# bootstraps the cluster; nodes 2 and 3 join it and receive its data by an rsync state transfer.
#   private-galera.sh start DIR   starts the cluster in DIR (which must not hold one already), returns once
#                                 every node is Synced; writes DIR/nodeN/connection.env for each node
#   private-galera.sh stop DIR    stops the nodes, the bootstrap node last
# The nodes run as the user mysql: the state transfer's rsync daemon, started by a server running as
# root, would write the joiner's files as nobody.
set -euo pipefail

cmd=${1:-}; dir=${2:-}
[[ -n "$cmd" && -n "$dir" ]] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=mariadb-common.sh
source "$here/mariadb-common.sh"

provider=/usr/lib/galera/libgalera_smm.so
nodes=(1 2 3)
# Joining takes seconds, but up to a minute on a busy two-core machine.
join_timeout=${KELVARA_GALERA_JOIN_TIMEOUT:-180}

# The server's own pid file, or, before it wrote one, the pid it was started with.
pid_of() { cat "$dir/node$1/db.pid" 2>/dev/null || cat "$dir/node$1/started.pid" 2>/dev/null || true; }
running() { local p; p=$(pid_of "$1"); [[ -n "$p" ]] && kill -0 "$p" 2>/dev/null; }
state() {
  mariadb --no-defaults --protocol=TCP -h127.0.0.1 -P"$(cat "$dir/node$1/port")" -u"$user" -p"$password" -N -B \
    -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | cut -f2 || true
}

# Several ports at once, each socket held until all are chosen so that none is handed out twice.
free_ports() {
  python3 - "$1" <<'PY'
import socket, sys
held = []
for _ in range(int(sys.argv[1])):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))
PY
}

stop_nodes() {
  local n pid pids=()
  for n in "$@"; do
    if running "$n"; then pid=$(pid_of "$n"); kill -TERM "$pid"; pids+=("$pid"); fi
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 1 1200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    # A node that does not leave within a minute is not left behind either.
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" && echo "private-galera: node with pid $pid killed" >&2
  done
  return 0
}

fail() {
  local n=$1; shift
  echo "private-galera: node $n $*; the end of $dir/node$n/db.err:" >&2
  tail -n 15 "$dir/node$n/db.err" >&2 2>/dev/null || true
  stop_nodes 3 2 1
  exit 1
}

wait_synced() {
  local n=$1 deadline=$((SECONDS + join_timeout)) now=""
  while (( SECONDS < deadline )); do
    now=$(state "$n")
    [[ "$now" == Synced ]] && return 0
    running "$n" || fail "$n" "stopped while starting"
    sleep 0.1
  done
  fail "$n" "was not Synced within ${join_timeout} s (state \"$now\")"
}

start_node() {
  local n=$1; shift
  # --defaults-file must come first.
  "$(find_bin mariadbd)" --defaults-file="$dir/node$n/my.cnf" "$@" > /dev/null 2>&1 &
  echo $! > "$dir/node$n/started.pid"
}

case "$cmd" in
start)
  [[ -f "$provider" ]] || { echo "private-galera: the Galera library $provider is missing; run scripts/setup.sh (package galera-4)" >&2; exit 1; }
  command -v wsrep_sst_rsync > /dev/null || { echo "private-galera: wsrep_sst_rsync is missing; run scripts/setup.sh (package mariadb-server)" >&2; exit 1; }
  id mysql > /dev/null 2>&1 || { echo "private-galera: no user mysql to run the nodes as; run scripts/setup.sh" >&2; exit 1; }
  mkdir -p "$dir"; dir=$(cd "$dir" && pwd)
  [[ -e "$dir/node1" ]] && { echo "private-galera: $dir holds a cluster already; give a new folder" >&2; exit 1; }
  # The nodes run as mysql inside what may be root's private temporary folder.
  chmod go+x "$dir"

  read -r -a ports <<< "$(free_ports 12)"
  cluster="kelvara-test-$$-$RANDOM" # two clusters on one machine never take each other's nodes
  members="127.0.0.1:${ports[1]},127.0.0.1:${ports[5]},127.0.0.1:${ports[9]}"
  for n in "${nodes[@]}"; do
    i=$(( (n - 1) * 4 ))
    sql=${ports[i]} gcomm=${ports[i + 1]} ist=${ports[i + 2]} sst=${ports[i + 3]}
    node="$dir/node$n"
    mkdir -p "$node/db" "$node/tmp"
    echo "$sql" > "$node/port"
    cat > "$node/my.cnf" <<CNF
[mysqld]
user=mysql
datadir=$node/db
tmpdir=$node/tmp
socket=$node/db.sock
port=$sql
bind-address=127.0.0.1
pid-file=$node/db.pid
log-error=$node/db.err
skip-name-resolve
character-set-server=utf8mb4
collation-server=utf8mb4_unicode_ci
innodb_log_file_size=8M
innodb_buffer_pool_size=32M
binlog_format=ROW
innodb_autoinc_lock_mode=2
wsrep_on=ON
wsrep_provider=$provider
wsrep_cluster_name=$cluster
wsrep_cluster_address=gcomm://$members
wsrep_node_name=node$n
wsrep_node_address=127.0.0.1:$gcomm
wsrep_sst_receive_address=127.0.0.1:$sst
wsrep_sst_method=rsync
wsrep_provider_options="gmcast.listen_addr=tcp://127.0.0.1:$gcomm;ist.recv_addr=127.0.0.1:$ist;gcache.size=32M"
CNF
  done

  chown -R mysql:mysql "$dir/node1" "$dir/node2" "$dir/node3"
  install_data_dir "$dir/node1" --user=mysql || exit 1
  start_node 1 --wsrep-new-cluster
  wait_synced 1
  load_schema "$(cat "$dir/node1/port")" "$dir/node1/db.sock"
  # One joiner at a time: a donor serves one full state transfer at once, a second joiner would retry.
  for n in 2 3; do
    start_node "$n"
    wait_synced "$n"
  done
  for n in "${nodes[@]}"; do write_connection_env "$dir/node$n" "$(cat "$dir/node$n/port")"; done
  echo "private-galera: running on 127.0.0.1:$(cat "$dir/node1/port"),$(cat "$dir/node2/port"),$(cat "$dir/node3/port") (data in $dir)"
  ;;
stop)
  dir=$(cd "$dir" 2>/dev/null && pwd) || { echo "private-galera: stopped"; exit 0; }
  # The bootstrap node last: the others leave a cluster that is still there.
  stop_nodes 3 2
  stop_nodes 1
  echo "private-galera: stopped"
  ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
