#!/usr/bin/env bash
# Runs docs/fleet/update-sites.yml with ansible-playbook on this machine (-c local) against two
# sample sites, each with its own package and password files, made here with the programs of the
# build tree:
#   1. both sites at 4.1: the play updates both and reports each as changed; both are at 4.2;
#   2. again: nothing to run (status 4) on either, both reported unchanged, the play succeeds;
#   3. the first site given a wrong password file, the second made anew at 4.1: the login is
#      refused on the first (status 3), the play fails there and the second is left at 4.1.
# Usage: fleet-playbook-test.sh BIN-DIR SAMPLE-PACKAGE PLAYBOOK
set -euo pipefail
bin=$1 package=$2 playbook=$3

work=$(mktemp -d)
trap '[ -n "${KEEP_FLEET_WORK:-}" ] || rm -rf "$work"' EXIT
export ANSIBLE_LOCAL_TEMP=$work/ansible-local ANSIBLE_REMOTE_TEMP=$work/ansible-remote
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_CONFIG=$work/ansible.cfg
export HOME=$work
printf '[defaults]\n' >"$work/ansible.cfg"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# make_site NAME ADMIN-PASSWORD: a sample site at 4.1 in $work/NAME with its own copy of the
# package and its own password files.
make_site() {
    local site=$work/$1
    "$bin/update-sample-site" --replace "$site" >/dev/null 2>&1
    rm -rf "$site-package"
    cp -r "$package" "$site-package"
    printf '%s\n' "$2" >"$site/admin.pw"
    printf 'masterkey\n' >"$site/sysdba.pw"
    chmod 600 "$site/admin.pw" "$site/sysdba.pw"
}

# version NAME: the newest version row of the site's database.
version() {
    UPDATE_DB_PASSWORD=masterkey UPDATE_REGISTRY_DIR=$work/$1/registry "$bin/update-db" --history \
        --json --connection "Provider=LCPI.IBProvider.2;Location=$work/$1/db/catalex.fdb;User Id=SYSDBA" \
        2>/dev/null |
        /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["versions"][0]["version"])'
}

cat >"$work/sites.yml" <<INVENTORY
catalex_sites:
  vars:
    ansible_python_interpreter: /usr/bin/python3
    update_program: $bin/update
    site_user: ADMIN
    site_only: db
  hosts:
    site-a:
      site_database: $work/a/db/catalex.fdb
      site_package: $work/a-package
      site_password_file: $work/a/admin.pw
      site_db_password_file: $work/a/sysdba.pw
      site_environment: {UPDATE_REGISTRY_DIR: $work/a/registry}
    site-b:
      site_database: $work/b/db/catalex.fdb
      site_package: $work/b-package
      site_password_file: $work/b/admin.pw
      site_db_password_file: $work/b/sysdba.pw
      site_environment: {UPDATE_REGISTRY_DIR: $work/b/registry}
INVENTORY

# play NAME: runs the playbook, its output in $work/NAME.out; prints its exit status.
play() {
    local status=0
    /usr/bin/ansible-playbook -c local -i "$work/sites.yml" "$playbook" >"$work/$1.out" 2>&1 ||
        status=$?
    echo "$status"
}

# recap RUN HOST: the host's line of the play recap ("ok=2 changed=1 ... failed=0 ...").
recap() {
    grep -E "^$2 +:" "$work/$1.out" | sed -E 's/ +/ /g' || true
}

expect_recap() {
    local line
    line=$(recap "$1" "$2")
    [[ " $line " == *" $3 "* && " $line " == *" $4 "* ]] ||
        fail "run $1, $2: expected $3 and $4 in the recap, got '$line'"$'\n'"$(cat "$work/$1.out")"
}

make_site a admin
make_site b admin
[ "$(version a)" = 4.1 ] && [ "$(version b)" = 4.1 ] || fail "the sample sites are not at 4.1"

status=$(play first)
[ "$status" = 0 ] || fail "first run: exit status $status"$'\n'"$(cat "$work/first.out")"
expect_recap first site-a changed=1 failed=0
expect_recap first site-b changed=1 failed=0
grep -q 'site-a: succeeded, version 4.1 -> 4.2' "$work/first.out" ||
    fail "first run: no outcome of site-a"$'\n'"$(cat "$work/first.out")"
[ "$(version a)" = 4.2 ] && [ "$(version b)" = 4.2 ] || fail "first run: not both at 4.2"

status=$(play second)
[ "$status" = 0 ] || fail "second run: exit status $status"$'\n'"$(cat "$work/second.out")"
expect_recap second site-a changed=0 failed=0
expect_recap second site-b changed=0 failed=0
grep -q 'site-b: nothing to run, version 4.2 -> 4.2' "$work/second.out" ||
    fail "second run: no outcome of site-b"$'\n'"$(cat "$work/second.out")"

printf 'wrong\n' >"$work/a/admin.pw"
make_site b admin
status=$(play third)
[ "$status" != 0 ] || fail "third run: the refused login did not fail the play"
expect_recap third site-a changed=0 failed=1
grep -q '"rc": 3' "$work/third.out" || fail "third run: not status 3"$'\n'"$(cat "$work/third.out")"
[ -z "$(recap third site-b)" ] || [[ "$(recap third site-b)" == *" ok=0 "* ]] ||
    fail "third run: site-b was run after site-a failed: $(recap third site-b)"
[ "$(version a)" = 4.2 ] && [ "$(version b)" = 4.1 ] || fail "third run: a site was changed"
echo "fleet playbook: 3 runs as expected"
