#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests.
#
#   pg-test-server.sh start STATE_DIR   initdb into a fresh temporary folder, start the server on
#                                       127.0.0.1 on a free port, and write into STATE_DIR:
#                                         url      postgresql://tovana@127.0.0.1:PORT/tovana
#                                         pgpass   the generated password of role tovana (0600)
#                                         datadir  the cluster's folder (for stop)
#   pg-test-server.sh stop STATE_DIR    stop the server and remove the cluster and STATE_DIR's files
#   pg-test-server.sh pause STATE_DIR   stop the server at once (pg_ctl -m immediate), keeping the cluster
#   pg-test-server.sh resume STATE_DIR  start the paused server again on its port
#
# Access: the superuser only through the cluster's own unix socket (a folder of mode 0700
# inside the temporary folder, trust); over TCP only 127.0.0.1 with scram-sha-256 for the
# role tovana (CREATEDB, no superuser), whose random password lives only in STATE_DIR/pgpass.
# As root the server runs as the unprivileged user "postgres" (or "nobody").
#
# Without PostgreSQL's server programs "start" writes nothing and succeeds, so the tests that
# need a server skip; with TOVANA_SYSTEM_INSTALL_TEST=1 (CI) it fails instead.
set -euo pipefail

cmd=${1:-}
state=${2:-}
if [[ -z "$cmd" || -z "$state" ]]; then
    echo "usage: $0 start|stop|pause|resume STATE_DIR" >&2
    exit 2
fi

find_bindir() {
    local d
    for d in /usr/lib/postgresql/*/bin; do
        if [[ -x "$d/initdb" && -x "$d/pg_ctl" ]]; then
            bindir=$d
        fi
    done
    [[ -n "${bindir:-}" ]]
}

as_server_user() {
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u "$server_user" -- "$@"
    else
        "$@"
    fi
}

server_user=
if [[ $(id -u) -eq 0 ]]; then
    if id postgres >/dev/null 2>&1; then server_user=postgres; else server_user=nobody; fi
fi

# Starts the cluster in $1 on port $2 (the same options every time). A cluster made with
# TOVANA_PG_DURABLE=1 keeps every commit through "pause" (a crash); the others trade that
# for speed.
start_cluster() {
    local speed="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    if [[ -f "$1/durable" ]]; then
        speed=""
    fi
    as_server_user "$bindir/pg_ctl" -D "$1/data" -w -t 60 -l "$1/server.log" \
        -o "-p $2 -k $1/sock -c listen_addresses=127.0.0.1 -c unix_socket_permissions=0700 \
            $speed -c max_connections=100 -c password_encryption=scram-sha-256" start >/dev/null 2>&1
}

stop_server() {
    [[ -f "$state/datadir" ]] || return 0
    local data
    data=$(cat "$state/datadir")
    if find_bindir && [[ -f "$data/data/postmaster.pid" ]]; then
        as_server_user "$bindir/pg_ctl" -D "$data/data" -m fast -w stop >/dev/null 2>&1 ||
            as_server_user "$bindir/pg_ctl" -D "$data/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    # Only the folder this script made (its name is fixed by mktemp below).
    case "$data" in
        */tovana-pg.*) rm -rf -- "$data" ;;
    esac
    rm -f -- "$state/url" "$state/pgpass" "$state/datadir" "$state/port"
}

case "$cmd" in
    stop)
        stop_server
        exit 0
        ;;
    pause)
        find_bindir
        as_server_user "$bindir/pg_ctl" -D "$(cat "$state/datadir")/data" -m immediate -w stop >/dev/null
        exit 0
        ;;
    resume)
        find_bindir
        start_cluster "$(cat "$state/datadir")" "$(cat "$state/port")"
        exit 0
        ;;
    start) ;;
    *)
        echo "usage: $0 start|stop|pause|resume STATE_DIR" >&2
        exit 2
        ;;
esac

mkdir -p "$state"
stop_server
if ! find_bindir; then
    if [[ "${TOVANA_SYSTEM_INSTALL_TEST:-}" == 1 ]]; then
        echo "PostgreSQL server programs not found (/usr/lib/postgresql/*/bin)" >&2
        exit 1
    fi
    echo "PostgreSQL server programs not found: the tests on PostgreSQL skip" >&2
    exit 0
fi

data=$(mktemp -d "${TMPDIR:-/tmp}/tovana-pg.XXXXXXXX")
mkdir -m 0700 "$data/sock"
if [[ "${TOVANA_PG_DURABLE:-}" == 1 ]]; then
    touch "$data/durable"
fi
if [[ -n "$server_user" ]]; then
    chown -R "$server_user" "$data"
fi
password=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
# initdb reads the superuser's password from a file; the superuser never logs in over TCP.
as_server_user "$bindir/initdb" -D "$data/data" -U tovana_admin --auth-local=trust \
    --auth-host=reject --no-locale --encoding=UTF8 --no-sync >"$data/initdb.log" 2>&1 || {
    cat "$data/initdb.log" >&2
    exit 1
}
# Only the test role, only from the loopback address, only with its password.
cat >"$data/data/pg_hba.conf" <<'EOF'
local all tovana_admin trust
host  all tovana 127.0.0.1/32 scram-sha-256
EOF

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

started=0
for _ in 1 2 3 4 5; do
    port=$(free_port)
    if start_cluster "$data" "$port"; then
        started=1
        break
    fi
done
echo "$data" >"$state/datadir"
if [[ $started -ne 1 ]]; then
    cat "$data/server.log" >&2 || true
    stop_server
    exit 1
fi

psql_admin() {
    as_server_user "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$data/sock" -p "$port" -U tovana_admin -d postgres "$@"
}
# The password goes through standard input, never onto a command line.
psql_admin <<EOF
CREATE ROLE tovana LOGIN CREATEDB PASSWORD '$password';
CREATE DATABASE tovana OWNER tovana;
EOF

umask 077
printf '127.0.0.1:%s:*:tovana:%s\n' "$port" "$password" >"$state/pgpass.tmp"
mv -f "$state/pgpass.tmp" "$state/pgpass"
printf 'postgresql://tovana@127.0.0.1:%s/tovana\n' "$port" >"$state/url"
echo "$port" >"$state/port"
echo "PostgreSQL test server on 127.0.0.1:$port ($data)"
