#!/usr/bin/env bash
# Starts (or stops) the PostgreSQL and MariaDB servers that the tests use, on 127.0.0.1.
# Idempotent: running "start" twice leaves one server of each kind running.
#   scripts/test-servers.sh start|stop|env
# "env" prints the variables through which the tests find the servers.
# PostgreSQL runs as a cluster of its own (palomir_test), so a developer's own
# "main" cluster and its port are left alone.
set -euo pipefail

PG_PORT=${PALOMIR_PG_PORT:-55432}
MY_PORT=${PALOMIR_MY_PORT:-53306}
TEST_USER=palomir_test
TEST_PASSWORD=palomir_pw
TEST_DB=palomir_test
PG_CLUSTER=palomir_test
PG_DROPIN=palomir-test.conf
MY_DATADIR=/var/lib/palomir-test-mariadb
MY_RUNDIR=/run/palomir-test-mariadb
MY_SOCKET=$MY_RUNDIR/mysqld.sock
MY_ERRLOG=$MY_DATADIR/palomir-test.err
# Written by the launcher just before it becomes mariadbd, so that a server
# that dies while starting is noticed at once instead of after the timeout.
MY_LAUNCHPID=$MY_RUNDIR/launch.pid

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

print_env() {
  cat <<VARS
export PALOMIR_PG_HOST=127.0.0.1
export PALOMIR_PG_PORT=$PG_PORT
export PALOMIR_PG_USER=$TEST_USER
export PALOMIR_PG_PASSWORD=$TEST_PASSWORD
export PALOMIR_PG_DATABASE=$TEST_DB
export PALOMIR_MY_HOST=127.0.0.1
export PALOMIR_MY_PORT=$MY_PORT
export PALOMIR_MY_USER=$TEST_USER
export PALOMIR_MY_PASSWORD=$TEST_PASSWORD
export PALOMIR_MY_DATABASE=$TEST_DB
VARS
}

# True when something accepts TCP connections on 127.0.0.1:$1 (bash's /dev/tcp:
# nothing beyond bash and coreutils is needed).
port_in_use() {
  timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null
}

port_taken() {
  echo "Port $1 on 127.0.0.1 is in use by another program; set $2 to use another port." >&2
  exit 1
}

show_log() { # file, what failed
  echo "$2; last lines of $1:" >&2
  $SUDO tail -n 30 "$1" >&2 || true
  exit 1
}

pg_version() { ls /usr/lib/postgresql | sort -n | tail -n 1; }

# pg_lsclusters field ($1: 3 port, 4 status, 6 data folder, 7 log file) of cluster $2/$3.
pg_field() {
  pg_lsclusters -h 2>/dev/null | awk -v v="$2" -v c="$3" -v f="$1" '$1==v && $2==c {print $f}'
}

pg_online() { pg_field 4 "$1" "$2" | grep -q online; }

# Earlier versions of this script moved the "main" cluster to the test port with a
# drop-in; take that back, and stop main if it is still running on that port.
pg_undo_old_setup() {
  local f v port datadir running
  for f in /etc/postgresql/*/main/conf.d/"$PG_DROPIN"; do
    [ -f "$f" ] || continue
    v=$(basename "$(dirname "$(dirname "$(dirname "$f")")")")
    port=$(sed -n 's/^port = //p' "$f")
    running=""
    if pg_online "$v" main; then
      datadir=$(pg_field 6 "$v" main)
      running=$($SUDO sed -n 4p "$datadir/postmaster.pid" 2>/dev/null || true)
    fi
    $SUDO rm -f "$f"
    if [ -n "$port" ] && [ "$running" = "$port" ]; then
      $SUDO pg_ctlcluster "$v" main stop
      echo "Stopped PostgreSQL cluster $v/main, which an earlier version of this script had moved to port $port; it uses its own port again when you start it."
    fi
  done
}

pg_psql() { (cd / && $SUDO runuser -u postgres -- psql -p "$PG_PORT" "$@"); }

start_pg() {
  local v; v=$(pg_version)
  if [ -z "$(pg_field 2 "$v" "$PG_CLUSTER")" ]; then
    # Not the caller's locale: the tests expect UTF8 and money, numbers and
    # sorting as C writes them ("$1,234.50"), whatever the machine's language.
    $SUDO pg_createcluster "$v" "$PG_CLUSTER" -p "$PG_PORT" --locale C.UTF-8 >/dev/null
  fi
  pg_undo_old_setup

  # The drop-in holds the port and the address; a changed port restarts the cluster.
  local confd=/etc/postgresql/$v/$PG_CLUSTER/conf.d
  local conf; conf=$(printf "port = %s\nlisten_addresses = '127.0.0.1'" "$PG_PORT")
  if [ "$(cat "$confd/$PG_DROPIN" 2>/dev/null)" != "$conf" ]; then
    if pg_online "$v" "$PG_CLUSTER"; then
      if [ "$(pg_field 3 "$v" "$PG_CLUSTER")" != "$PG_PORT" ] && port_in_use "$PG_PORT"; then
        port_taken "$PG_PORT" PALOMIR_PG_PORT
      fi
      $SUDO pg_ctlcluster "$v" "$PG_CLUSTER" stop
    fi
    $SUDO mkdir -p "$confd"
    printf '%s\n' "$conf" | $SUDO tee "$confd/$PG_DROPIN" >/dev/null
  fi

  local log; log=$(pg_field 7 "$v" "$PG_CLUSTER")
  if ! pg_online "$v" "$PG_CLUSTER"; then
    if port_in_use "$PG_PORT"; then port_taken "$PG_PORT" PALOMIR_PG_PORT; fi
    $SUDO pg_ctlcluster "$v" "$PG_CLUSTER" start || show_log "$log" "PostgreSQL did not start"
  fi
  for _ in $(seq 1 60); do
    pg_isready -q -h 127.0.0.1 -p "$PG_PORT" && break
    sleep 0.5
  done
  pg_isready -q -h 127.0.0.1 -p "$PG_PORT" || show_log "$log" "PostgreSQL did not become ready"

  pg_psql -q -v ON_ERROR_STOP=1 <<SQL
DO \$\$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '$TEST_USER') THEN
    CREATE ROLE $TEST_USER LOGIN SUPERUSER PASSWORD '$TEST_PASSWORD';
  END IF;
END \$\$;
SQL
  if ! pg_psql -tAc "SELECT 1 FROM pg_database WHERE datname='$TEST_DB'" | grep -q 1; then
    (cd / && $SUDO runuser -u postgres -- createdb -p "$PG_PORT" -O "$TEST_USER" "$TEST_DB")
  fi
}

my_ping() { $SUDO mariadb-admin --socket="$MY_SOCKET" ping >/dev/null 2>&1; }

start_my() {
  $SUDO mkdir -p "$MY_RUNDIR"
  $SUDO chown mysql:mysql "$MY_RUNDIR"
  if [ ! -d "$MY_DATADIR/mysql" ]; then
    $SUDO mkdir -p "$MY_DATADIR"
    $SUDO chown mysql:mysql "$MY_DATADIR"
    $SUDO mariadb-install-db --user=mysql --datadir="$MY_DATADIR" --auth-root-authentication-method=socket >/dev/null
  fi
  # Ours already running on another port (PALOMIR_MY_PORT changed): restart it.
  if my_ping && [ "$($SUDO mariadb --socket="$MY_SOCKET" -u root -NBe 'SELECT @@port')" != "$MY_PORT" ]; then
    if port_in_use "$MY_PORT"; then port_taken "$MY_PORT" PALOMIR_MY_PORT; fi
    $SUDO mariadb-admin --socket="$MY_SOCKET" shutdown
  fi
  if ! my_ping; then
    if port_in_use "$MY_PORT"; then port_taken "$MY_PORT" PALOMIR_MY_PORT; fi
    $SUDO rm -f "$MY_LAUNCHPID"
    # Errors from before mariadbd opens its log (bad options) go to the same file.
    $SUDO touch "$MY_ERRLOG"
    $SUDO chown mysql:mysql "$MY_ERRLOG"
    # Detached (setsid, no open output) so that it does not hold a caller's output pipe.
    $SUDO setsid -f sh -c 'echo $$ >"$0"; log=$1; shift; exec "$@" >>"$log" 2>&1' \
      "$MY_LAUNCHPID" "$MY_ERRLOG" \
      mariadbd --user=mysql --datadir="$MY_DATADIR" --socket="$MY_SOCKET" \
      --port="$MY_PORT" --bind-address=127.0.0.1 --pid-file="$MY_RUNDIR/mysqld.pid" \
      --log-error="$MY_ERRLOG" </dev/null >/dev/null 2>&1
  fi
  local pid
  for _ in $(seq 1 120); do
    my_ping && break
    pid=$(cat "$MY_LAUNCHPID" 2>/dev/null || true)
    # Gone, or a zombie where PID 1 does not reap.
    if [ -n "$pid" ] && ! grep -qs '^State:[[:space:]]*[^Z]' "/proc/$pid/status"; then
      my_ping || show_log "$MY_ERRLOG" "MariaDB did not start"
    fi
    sleep 0.5
  done
  my_ping || show_log "$MY_ERRLOG" "MariaDB did not become ready"
  $SUDO mariadb --socket="$MY_SOCKET" -u root <<SQL
CREATE USER IF NOT EXISTS '$TEST_USER'@'localhost' IDENTIFIED BY '$TEST_PASSWORD';
CREATE USER IF NOT EXISTS '$TEST_USER'@'127.0.0.1' IDENTIFIED BY '$TEST_PASSWORD';
GRANT ALL PRIVILEGES ON *.* TO '$TEST_USER'@'localhost' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '$TEST_USER'@'127.0.0.1' WITH GRANT OPTION;
CREATE DATABASE IF NOT EXISTS $TEST_DB;
FLUSH PRIVILEGES;
SQL
}

stop_all() {
  local v; v=$(pg_version)
  pg_undo_old_setup
  if pg_online "$v" "$PG_CLUSTER"; then
    $SUDO pg_ctlcluster "$v" "$PG_CLUSTER" stop
    echo "Stopped the PostgreSQL test server (port $PG_PORT)."
  fi
  if my_ping; then
    $SUDO mariadb-admin --socket="$MY_SOCKET" shutdown
    echo "Stopped the MariaDB test server (port $MY_PORT)."
  fi
}

report_started() {
  cat <<TEXT
Test servers running on 127.0.0.1, each with database $TEST_DB, user $TEST_USER, password $TEST_PASSWORD:
  PostgreSQL $(pg_version) on port $PG_PORT (cluster $PG_CLUSTER, log $(pg_field 7 "$(pg_version)" "$PG_CLUSTER"))
  MariaDB on port $MY_PORT (data $MY_DATADIR, log $MY_ERRLOG)
Stop them with: scripts/test-servers.sh stop
TEXT
}

case "${1:-start}" in
  start)
    bash "$(dirname "$0")/install-deps.sh" --tests
    echo "Starting the PostgreSQL and MariaDB test servers..."
    start_pg; start_my; report_started ;;
  stop) stop_all ;;
  env) print_env ;;
  *) echo "usage: $0 start|stop|env" >&2; exit 2 ;;
esac
