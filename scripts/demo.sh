#!/usr/bin/env bash
# Sets up and runs Kelvara on the built-in demo: a private MariaDB with demo employees, the terminal
# emulator with a month of demo punches, and the program pointed at both. Safe to run again: the demo's
# data lives in $KELVARA_DEMO_DIR (default ~/.local/share/kelvara-demo) and is reused.
#   scripts/demo.sh         set up; open the window (with a display) or pull once without one
#   scripts/demo.sh stop    stop the demo's servers, left running by a run without a display
# The demo keeps its settings and punch journal under the profile "kelvara-demo", never in those of a
# real installation of the program on the same account.
# KELVARA_BUILD_DIR: the build folder (default build); KELVARA_DEMO_SKIP_BUILD=1 uses it as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
build=$(realpath -m "${KELVARA_BUILD_DIR:-build}")
demo=${KELVARA_DEMO_DIR:-$HOME/.local/share/kelvara-demo}
profile=kelvara-demo

stop_servers() {
  if [[ -f "$demo/emulator.pid" ]]; then kill "$(cat "$demo/emulator.pid")" 2>/dev/null || true; rm -f "$demo/emulator.pid"; fi
  "$top/scripts/private-mariadb.sh" stop "$demo/mariadb" > /dev/null || true
}

if [[ "${1:-}" == stop ]]; then
  stop_servers
  echo "demo: servers stopped"
  exit 0
fi

if [[ "${KELVARA_DEMO_SKIP_BUILD:-0}" != 1 ]]; then
  ./scripts/setup.sh
  cmake -S . -B "$build" -G Ninja > /dev/null
  cmake --build "$build" -j"$(nproc)" --target kelvara kelvara-emulator
fi
kelvara=$build/shell/kelvara

mkdir -p "$demo"
demo=$(cd "$demo" && pwd)

# Until the demo is up, a failure takes its servers down again; a run without a display leaves them
# running on purpose, for the command it prints.
trap stop_servers EXIT
trap "exit 130" INT TERM

./scripts/private-mariadb.sh start "$demo/mariadb"
set -a; source "$demo/mariadb/connection.env"; set +a
if [[ ! -f "$demo/employees.loaded" ]]; then
  mariadb --no-defaults --protocol=TCP -h"$KELVARA_DB_HOST" -P"$KELVARA_DB_PORT" -u"$KELVARA_DB_USER" \
    -p"$KELVARA_DB_PASSWORD" "$KELVARA_DB_NAME" < demo/employees.sql
  touch "$demo/employees.loaded"
fi
# The password reaches the program from a file, not its command line, where every user could read it.
(umask 077; printf '%s\n' "$KELVARA_DB_PASSWORD" > "$demo/db-password")

# A terminal emulator left over from an interrupted run would hold the state file.
if [[ -f "$demo/emulator.pid" ]]; then kill "$(cat "$demo/emulator.pid")" 2>/dev/null || true; sleep 0.2; fi
: > "$demo/emulator.out"
"$build/emulator/kelvara-emulator" --state "$demo/terminal.db" --host 127.0.0.1 --port 0 --no-discovery --demo \
  > "$demo/emulator.out" 2> "$demo/emulator.log" &
echo $! > "$demo/emulator.pid"
for _ in $(seq 1 100); do grep -q "listening" "$demo/emulator.out" && break; sleep 0.1; done
port=$(sed -n 's/.*listening tcp=\([0-9]*\).*/\1/p' "$demo/emulator.out")
[[ -n "$port" ]] || { echo "demo: the terminal emulator did not start, see $demo/emulator.log" >&2; exit 1; }
echo "demo: terminal emulator on 127.0.0.1:$port, attendance database on 127.0.0.1:$KELVARA_DB_PORT"

# The program reads its terminal settings from its settings store; point the demo profile at the
# emulator. The file holds terminal passwords: created for this user alone, as the program does.
python3 - "$port" "$profile" <<'PY'
import configparser, os, sys
folder = os.path.join(os.environ.get("XDG_CONFIG_HOME", os.path.expanduser("~/.config")), "Kelvara")
os.makedirs(folder, mode=0o700, exist_ok=True)
path = os.path.join(folder, "TAVU.ini")
os.close(os.open(path, os.O_CREAT | os.O_WRONLY, 0o600))
ini = configparser.ConfigParser(interpolation=None)
ini.optionxform = str
ini.read(path)
section = sys.argv[2]
if not ini.has_section(section):
    ini.add_section(section)
for key, value in {"IP": "127.0.0.1", "PORT": sys.argv[1], "SMSINFO": "0", "PWD": "0", "DEVICE": "1",
                   "LOKASI": "Kantor Demo", "JAM1": "08:30", "JAM2": "16:20", "SKPD": "1021,1022"}.items():
    ini.set(section, key, '"%s"' % value if "," in value else value)
with open(path, "w") as f:
    ini.write(f, space_around_delimiters=False)
PY

count_rows() {
  mariadb --no-defaults --protocol=TCP -N -h"$KELVARA_DB_HOST" -P"$KELVARA_DB_PORT" -u"$KELVARA_DB_USER" \
    -p"$KELVARA_DB_PASSWORD" "$KELVARA_DB_NAME" -e "select count(*) from tbRwKehadiran"
}

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo "demo: press \"Konek ke Device\", then \"Tarik Semua Data\"; close the window to end the demo."
  "$kelvara" --profile "$profile"
  echo "demo: tbRwKehadiran now holds $(count_rows) rows"
else
  q() { printf '%q' "$1"; }
  pull="$(q "$kelvara") --profile $profile --pull all --db-host $KELVARA_DB_HOST --db-port $KELVARA_DB_PORT"
  pull+=" --db-user $(q "$KELVARA_DB_USER") --db-name $(q "$KELVARA_DB_NAME") --db-password-file $(q "$demo/db-password")"
  cat <<MSG
demo: there is no display here, so the window cannot open. The same pull runs without a window, and
the demo's servers stay running for it; from any folder:

  $pull

(or --pull today, --pull month; add --verbose for one line per record). When you are done:

  KELVARA_DEMO_DIR=$(q "$demo") $(q "$top/scripts/demo.sh") stop

Running the pull once now:
MSG
  status=0
  "$kelvara" --profile "$profile" --pull all --db-password-file "$demo/db-password" || status=$?
  echo "demo: the pull ended with exit code $status (kelvara --help lists them); tbRwKehadiran now holds $(count_rows) rows"
  trap - EXIT
  exit "$status"
fi
