#!/usr/bin/env bash
# Starts (or stops) the PostgreSQL and MariaDB servers that the tests use, on 127.0.0.1.
# Idempotent: running "start" twice leaves one server of each kind running.
#   scripts/test-servers.sh start|stop|env
# "env" prints the variables through which the tests find the servers.
set -euo pipefail

PG_PORT=${PALOMIR_PG_PORT:-55432}
MY_PORT=${PALOMIR_MY_PORT:-53306}
TEST_USER=palomir_test
TEST_PASSWORD=palomir_pw
TEST_DB=palomir_test
MY_DATADIR=/var/lib/palomir-test-mariadb
MY_SOCKET=/run/palomir-test-mariadb/mysqld.sock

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

pg_version() { ls /usr/lib/postgresql | sort -n | tail -n 1; }

start_pg() {
  local v; v=$(pg_version)
  if ! pg_lsclusters -h 2>/dev/null | awk '{print $1" "$2}' | grep -qx "$v main"; then
    pg_createcluster "$v" main >/dev/null
  fi
  local confd=/etc/postgresql/$v/main/conf.d
  mkdir -p "$confd"
  printf "port = %s\nlisten_addresses = '127.0.0.1'\n" "$PG_PORT" > "$confd/palomir-test.conf"
  if ! pg_lsclusters -h | awk -v v="$v" '$1==v && $2=="main" {print $4}' | grep -q online; then
    pg_ctlcluster "$v" main start
  fi
  for _ in $(seq 1 60); do
    pg_isready -q -h 127.0.0.1 -p "$PG_PORT" && break
    sleep 0.5
  done
  pg_isready -q -h 127.0.0.1 -p "$PG_PORT" || { echo "PostgreSQL did not start" >&2; exit 1; }
  (cd / && runuser -u postgres -- psql -q -p "$PG_PORT" -v ON_ERROR_STOP=1 <<SQL
DO \$\$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '$TEST_USER') THEN
    CREATE ROLE $TEST_USER LOGIN SUPERUSER PASSWORD '$TEST_PASSWORD';
  END IF;
END \$\$;
SQL
  )
  if ! (cd / && runuser -u postgres -- psql -p "$PG_PORT" -tAc "SELECT 1 FROM pg_database WHERE datname='$TEST_DB'") | grep -q 1; then
    (cd / && runuser -u postgres -- createdb -p "$PG_PORT" -O "$TEST_USER" "$TEST_DB")
  fi
}

start_my() {
  mkdir -p "$(dirname "$MY_SOCKET")"
  chown mysql:mysql "$(dirname "$MY_SOCKET")"
  if [ ! -d "$MY_DATADIR/mysql" ]; then
    mkdir -p "$MY_DATADIR"
    chown mysql:mysql "$MY_DATADIR"
    mariadb-install-db --user=mysql --datadir="$MY_DATADIR" --auth-root-authentication-method=socket >/dev/null
  fi
  if ! mariadb-admin --socket="$MY_SOCKET" ping >/dev/null 2>&1; then
    setsid -f mariadbd --user=mysql --datadir="$MY_DATADIR" --socket="$MY_SOCKET" \
      --port="$MY_PORT" --bind-address=127.0.0.1 --pid-file=/run/palomir-test-mariadb/mysqld.pid \
      --skip-log-error </dev/null >/dev/null 2>&1
  fi
  for _ in $(seq 1 120); do
    mariadb-admin --socket="$MY_SOCKET" ping >/dev/null 2>&1 && break
    sleep 0.5
  done
  mariadb-admin --socket="$MY_SOCKET" ping >/dev/null 2>&1 || { echo "MariaDB did not start" >&2; exit 1; }
  mariadb --socket="$MY_SOCKET" -u root <<SQL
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
  pg_ctlcluster "$v" main stop 2>/dev/null || true
  mariadb-admin --socket="$MY_SOCKET" shutdown 2>/dev/null || true
}

case "${1:-start}" in
  start) start_pg; start_my ;;
  stop) stop_all ;;
  env) print_env ;;
  *) echo "usage: $0 start|stop|env" >&2; exit 2 ;;
esac
