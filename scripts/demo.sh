#!/usr/bin/env bash
# Sets up and runs Kelvara on the built-in demo: a private MariaDB with demo employees, the terminal
# emulator with a month of demo punches, and the program pointed at both. Safe to run again: the demo's
# data lives in $KELVARA_DEMO_DIR (default ~/.local/share/kelvara-demo) and is reused.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

./scripts/setup.sh
cmake -S . -B build -G Ninja > /dev/null
cmake --build build -j"$(nproc)" --target kelvara kelvara-emulator

demo=${KELVARA_DEMO_DIR:-$HOME/.local/share/kelvara-demo}
mkdir -p "$demo"

cleanup() {
  if [[ -f "$demo/emulator.pid" ]]; then kill "$(cat "$demo/emulator.pid")" 2>/dev/null || true; rm -f "$demo/emulator.pid"; fi
  "$top/scripts/private-mariadb.sh" stop "$demo/mariadb" > /dev/null || true
}
trap cleanup EXIT
trap "exit 130" INT TERM

./scripts/private-mariadb.sh start "$demo/mariadb"
set -a; source "$demo/mariadb/connection.env"; set +a
if [[ ! -f "$demo/employees.loaded" ]]; then
  mariadb --no-defaults --protocol=TCP -h"$KELVARA_DB_HOST" -P"$KELVARA_DB_PORT" -u"$KELVARA_DB_USER" \
    -p"$KELVARA_DB_PASSWORD" "$KELVARA_DB_NAME" < demo/employees.sql
  touch "$demo/employees.loaded"
fi

# A terminal emulator left over from an interrupted run would hold the state file.
if [[ -f "$demo/emulator.pid" ]]; then kill "$(cat "$demo/emulator.pid")" 2>/dev/null || true; sleep 0.2; fi
: > "$demo/emulator.out"
build/emulator/kelvara-emulator --state "$demo/terminal.db" --host 127.0.0.1 --port 0 --no-discovery --demo \
  > "$demo/emulator.out" 2> "$demo/emulator.log" &
echo $! > "$demo/emulator.pid"
for _ in $(seq 1 100); do grep -q "listening" "$demo/emulator.out" && break; sleep 0.1; done
port=$(sed -n 's/.*listening tcp=\([0-9]*\).*/\1/p' "$demo/emulator.out")
[[ -n "$port" ]] || { echo "demo: the terminal emulator did not start, see $demo/emulator.log" >&2; exit 1; }
echo "demo: terminal emulator on 127.0.0.1:$port, attendance database on 127.0.0.1:$KELVARA_DB_PORT"

# The program reads its terminal settings from its settings store; point them at the emulator.
python3 - "$port" <<'PY'
import configparser, os, sys
path = os.path.join(os.environ.get("XDG_CONFIG_HOME", os.path.expanduser("~/.config")), "Kelvara", "TAVU.ini")
os.makedirs(os.path.dirname(path), exist_ok=True)
ini = configparser.ConfigParser(interpolation=None)
ini.optionxform = str
ini.read(path)
if not ini.has_section("kelvara"):
    ini.add_section("kelvara")
for key, value in {"IP": "127.0.0.1", "PORT": sys.argv[1], "SMSINFO": "0", "PWD": "0", "DEVICE": "1",
                   "LOKASI": "Kantor Demo", "JAM1": "08:30", "JAM2": "16:20", "SKPD": "1021,1022"}.items():
    ini.set("kelvara", key, '"%s"' % value if "," in value else value)
with open(path, "w") as f:
    ini.write(f, space_around_delimiters=False)
PY

count_rows() {
  mariadb --no-defaults --protocol=TCP -N -h"$KELVARA_DB_HOST" -P"$KELVARA_DB_PORT" -u"$KELVARA_DB_USER" \
    -p"$KELVARA_DB_PASSWORD" "$KELVARA_DB_NAME" -e "select count(*) from tbRwKehadiran"
}

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo "demo: press \"Konek ke Device\", then \"Tarik Semua Data\"; close the window to end the demo."
  build/shell/kelvara
  echo "demo: tbRwKehadiran now holds $(count_rows) rows"
else
  cat <<MSG
demo: there is no display here, so the window cannot open. The same pull runs without a window:

  build/shell/kelvara --pull all      (or: --pull today, --pull month; add --verbose for one line per record)

with the database parameters in KELVARA_DB_HOST/PORT/USER/PASSWORD/NAME (see $demo/mariadb/connection.env).
Running it once now:
MSG
  build/shell/kelvara --pull all
  echo "demo: tbRwKehadiran now holds $(count_rows) rows"
fi
