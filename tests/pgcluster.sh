#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests: socket only, trust on the socket, superuser "postgres";
# only the role tv_clerk (made by the tests that need it) logs in with a password.
#   pgcluster.sh start DIR PORT   initdb + start (DIR is wiped first)
#   pgcluster.sh stop DIR         stop and remove DIR
#   pgcluster.sh restart DIR MODE stop (pg_ctl's mode: smart, fast, immediate) and start again, same options
#   pgcluster.sh standby DIR PORT PRIMARYDIR PRIMARYPORT NAME
#                                 a streaming standby of the cluster in PRIMARYDIR, made by pg_basebackup
#                                 (DIR is wiped first), connecting as application NAME
#   pgcluster.sh halt DIR MODE    stop only (the files stay: a primary lost at once)
#   pgcluster.sh promote DIR      the standby becomes a primary
# With PGCLUSTER_DURABLE=1 the server syncs its writes as a real one does (benchmarks); otherwise it
# skips fsync, which is all a test needs.
# initdb refuses to run as root: as root the cluster belongs to the postgres user.
set -euo pipefail
cmd=$1 dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bin/initdb" ] || { echo "PostgreSQL server programs not found (scripts/deps installs postgresql-15)" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# An empty folder for a cluster, whatever ran there before.
fresh_dir() {
  if [ -f "$dir/data/postmaster.pid" ]; then as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true; fi
  rm -rf "$dir"
  mkdir -p "$dir"
  chmod 0755 "$dir"
  if [ "$(id -u)" -eq 0 ]; then chown postgres: "$dir"; fi
}

# Starts the cluster in $dir on $port, on its socket only.
run_server() {
  sync="-c fsync=off -c full_page_writes=off"
  [ "${PGCLUSTER_DURABLE:-0}" = 1 ] && sync=""
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -p $port $sync -c max_connections=60" \
    start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
}

case $cmd in
start)
  port=$3
  fresh_dir
  as_owner "$bin/initdb" --no-sync -U postgres --auth=trust -E UTF8 --locale=C -D "$dir/data" >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  # The role tv_clerk must give its password (the password tests); every other role is trusted.
  { echo "local all tv_clerk scram-sha-256"; cat "$dir/data/pg_hba.conf"; } >"$dir/pg_hba.new"
  mv "$dir/pg_hba.new" "$dir/data/pg_hba.conf"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/data/pg_hba.conf"
  run_server
  ;;
stop)
  if [ -f "$dir/data/postmaster.pid" ]; then as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true; fi
  rm -rf "$dir"
  ;;
restart)
  as_owner "$bin/pg_ctl" -D "$dir/data" -m "${3:-fast}" -w -t 30 restart >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  ;;
standby)
  port=$3 primary=$4 primaryport=$5 name=$6
  fresh_dir
  as_owner "$bin/pg_basebackup" -h "$primary" -p "$primaryport" -U postgres -D "$dir/data" -X stream -R --no-sync \
    -d "host=$primary port=$primaryport user=postgres application_name=$name" >"$dir/basebackup.log" 2>&1 \
    || { cat "$dir/basebackup.log" >&2; exit 1; }
  # The name the primary's synchronous_standby_names knows it by.
  echo "primary_conninfo = 'host=$primary port=$primaryport user=postgres application_name=$name'" \
    | as_owner tee -a "$dir/data/postgresql.auto.conf" >/dev/null
  run_server
  ;;
halt)
  as_owner "$bin/pg_ctl" -D "$dir/data" -m "${3:-immediate}" -w -t 30 stop >/dev/null || true
  ;;
promote)
  as_owner "$bin/pg_ctl" -D "$dir/data" -w -t 30 promote >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  ;;
*) echo "usage: $0 start DIR PORT | stop DIR | restart DIR MODE | standby DIR PORT PRIMARYDIR PRIMARYPORT NAME | halt DIR MODE | promote DIR" >&2; exit 2 ;;
esac
