# What the scripts share; sourced by scripts/test, scripts/demo and scripts/package from the top
# of the tree.
# The Debian packages the build, the tests and the demo need; update_install_packages installs
# the missing ones (as root, quietly when all are there), or the missing ones of the packages it
# is given (scripts/package adds lintian).
UPDATE_PACKAGES=(
    g++ cmake make pkg-config clang-format git
    libgtest-dev libgmock-dev
    libxml2-dev nettle-dev
    firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
    unixodbc unixodbc-dev tdsodbc libsqliteodbc postgresql odbc-postgresql
    qt6-base-dev qt6-translations-l10n libqt6svg6 xvfb openbox xdg-utils desktop-file-utils
    dpkg-dev file man-db gettext locales
    clang libclang-rt-14-dev
    python3 ansible-core
)

update_install_packages() {
    local missing=()
    local p
    [ $# -gt 0 ] || set -- "${UPDATE_PACKAGES[@]}"
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing Debian packages (run as root to install them): ${missing[*]}" >&2
        return 1
    fi
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # No service of a package may start while it is installed (the tests start a private Firebird
    # server of their own on a free port; a system service would hold port 3050 for good).
    local policy=/usr/sbin/policy-rc.d made_policy=0
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\n# scripts/common.sh: no service starts during the install\nexit 101\n' \
            >"$policy"
        chmod 755 "$policy"
        made_policy=1
    fi
    local rc=0
    apt-get update -qq >/dev/null && RUNLEVEL=1 apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null || rc=$?
    [ "$made_policy" -eq 1 ] && rm -f "$policy"
    update_quiet_services
    return "$rc"
}

# The services that the packages above bring and that must neither run nor start at boot: the
# Firebird server runs only as the tests' private instances.
UPDATE_QUIET_SERVICES=(firebird3.0)

update_quiet_services() {
    local s
    for s in "${UPDATE_QUIET_SERVICES[@]}"; do
        [ -e "/lib/systemd/system/$s.service" ] || [ -e "/etc/init.d/$s" ] || continue
        if [ -d /run/systemd/system ]; then
            systemctl disable --now "$s" >/dev/null 2>&1 || true
        else
            # Stopped only when it did start (its process file): the script's stop would match
            # every server program by name, the tests' private ones too.
            if compgen -G "/run/$s/*.pid" >/dev/null && [ -x "/etc/init.d/$s" ]; then
                "/etc/init.d/$s" stop >/dev/null 2>&1 || true
            fi
            command -v deb-systemd-helper >/dev/null 2>&1 &&
                deb-systemd-helper disable "$s.service" >/dev/null 2>&1 || true
            command -v update-rc.d >/dev/null 2>&1 && update-rc.d "$s" disable >/dev/null 2>&1 || true
        fi
    done
}

# Two build trees. The sanitizer tree of scripts/test: warnings as errors, AddressSanitizer and
# UndefinedBehaviorSanitizer on, every test. The release tree of the programs a user runs, the
# package and the benchmarks: -O2, no sanitizers, no test suites, installed under /usr.
UPDATE_BUILD_DIR=${UPDATE_BUILD_DIR:-build}
UPDATE_RELEASE_DIR=${UPDATE_RELEASE_DIR:-build-release}
# The fuzz tree of scripts/fuzz: clang, libFuzzer's coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer on every library, only the targets of fuzz/ built.
UPDATE_FUZZ_DIR=${UPDATE_FUZZ_DIR:-build-fuzz}

# update_cmake_configure DIR CMAKE-ARGUMENTS...: configures DIR from this tree, through ccache
# when it is installed.
update_cmake_configure() {
    local dir=$1
    shift
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B "$dir" "$@" "${launcher[@]}" >/dev/null
}

# The sanitizer tree.
update_configure() {
    update_cmake_configure "$UPDATE_BUILD_DIR" -DCMAKE_BUILD_TYPE=Debug -DUPDATE_SANITIZE=ON
}

# The release tree, built with the flags Debian builds its packages with (dpkg-buildflags), the
# hardening among them: _FORTIFY_SOURCE=2 (which needs the -O2 of the release build), the stack
# protector, read-only relocations and immediate binding (relro, bindnow). -g is left out: the
# package's programs are stripped.
update_configure_release() {
    local -x DEB_BUILD_MAINT_OPTIONS=hardening=+all
    local -x DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g
    local cppflags cflags cxxflags ldflags
    cppflags=$(dpkg-buildflags --get CPPFLAGS)
    cflags=$(dpkg-buildflags --get CFLAGS)
    cxxflags=$(dpkg-buildflags --get CXXFLAGS)
    ldflags=$(dpkg-buildflags --get LDFLAGS)
    update_cmake_configure "$UPDATE_RELEASE_DIR" -DCMAKE_BUILD_TYPE=Release -DUPDATE_SANITIZE=OFF \
        -DUPDATE_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
        -DCMAKE_C_FLAGS="$cppflags $cflags" -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" \
        -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
        -DCMAKE_MODULE_LINKER_FLAGS="$ldflags"
}

# The fuzz tree.
update_configure_fuzz() {
    update_cmake_configure "$UPDATE_FUZZ_DIR" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATE_FUZZ=ON -DUPDATE_TESTS=OFF
}

# update_build_release [TARGET...]: configures and builds the release tree, only the targets
# named (for example a benchmark) or everything; the programs land in $UPDATE_RELEASE_DIR/bin.
# It says what it builds and shows the build's progress (see update_show_progress); the
# compiler's messages go to standard error as they come.
update_build_release() {
    local -
    set -o pipefail
    echo "configuring the release tree $UPDATE_RELEASE_DIR/ (-O2, Debian's build flags, no sanitizers)"
    update_configure_release
    local targets=()
    if [ $# -gt 0 ]; then
        targets=(--target "$@")
        echo "building in $UPDATE_RELEASE_DIR/: $*"
    else
        echo "building everything in $UPDATE_RELEASE_DIR/"
    fi
    cmake --build "$UPDATE_RELEASE_DIR" -j"$(nproc)" "${targets[@]}" | update_show_progress
}

# update_show_progress: reads the build tool's output and shows its progress: on a terminal one
# line redrawn with the last step ("[ 42%] Building CXX object ..."), elsewhere (a log) the
# compiling and linking steps, one line each.
update_show_progress() {
    local line shown=0 width
    width=$(tput cols 2>/dev/null || echo 80)
    while IFS= read -r line; do
        case $line in
        \[*\]\ Building* | \[*\]\ Linking*) ;;
        *) continue ;;
        esac
        if [ -t 1 ]; then
            printf '\r\033[K%s' "${line:0:width-1}"
            shown=1
        else
            printf '%s\n' "$line"
        fi
    done
    [ "$shown" -eq 0 ] || printf '\r\033[Kbuilt\n'
}

# Sanitizer settings for running the programs of the sanitizer tree; leaks inside third-party
# libraries are suppressed, never those of the project's own code.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
