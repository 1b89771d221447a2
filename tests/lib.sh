# Helpers of the tests.  From the environment: QUORVEL and QUORVEL_TEST, the
# programs; RUN, their emulator or empty; HOST_BIN, the host helpers;
# FAILCALL_LIB, the failing-call library; WORK_IN, the tests' folders' place.
set -u
export LC_ALL=C
. "${0%/*}/../tools/suite.sh"

passes=0 fails=0
# The test's own folder, taken in turn and emptied of what a killed run left.
if [ -z "${work:-}" ]; then
    work=${0##*/} && work=${WORK_IN:-${TMPDIR:-/tmp}}/${work%.sh}${1:+_$1}.work
    mkdir -p -- "${work%/*}" && (umask 077 && : >> "$work.lock") && exec {own_work}< "$work.lock" &&
        flock "$own_work" && remove "$work" && mkdir -m 700 -- "$work" "$work/tmp" || exit 1
    on_exit 'remove "$work"'
else
    mkdir -p "$work/tmp"
fi
export TMPDIR=$work/tmp

# The emulator by full path: a test may empty PATH for the program alone.
if [ -n "${RUN:-}" ]; then
    read -r -a words <<< "$RUN"
    RUN="$(command -v "${words[0]}") ${words[*]:1}"
fi

ok() { passes=$((passes + 1)); }
bad() { fails=$((fails + 1)); printf 'FAIL: %s\n' "$*"; }

# expect NAME ACTUAL WANTED; expect_same NAME FILE WANTED_FILE; expect_missing NAME FILE.
expect() {
    [ "$2" = "$3" ] && ok && return
    bad "$1" && printf '  got:  %q\n  want: %q\n' "$2" "$3" && return 1
}

expect_same() {
    cmp -s "$2" "$3" && ok && return
    bad "$1" && cmp "$2" "$3" 2>&1 | sed 's/^/  /'
    printf '  sizes: %s, wanted %s\n' "$(wc -c < "$2")" "$(wc -c < "$3")" && return 1
}

expect_missing() { if [ ! -e "$2" ]; then ok; else bad "$1"; fi; }

# nap SECONDS: a sleep that starts no process, on a pipe that never ends.
exec {napping}<> <(:)
nap() { read -rt "$1" -u "$napping" || :; }

# within SECONDS COMMAND...: waits for COMMAND to succeed; wait_for FILE: 30 s for FILE.
within() {
    local end=$((SECONDS + $1))
    until "${@:2}"; do [ $SECONDS -lt $end ] || return 1; nap 0.01; done
}
wait_for() { within 30 test -e "$1"; }

# mine PGREP_ARGS...: pgrep among this user's processes alone.
mine() { pgrep -u "$EUID" "$@"; }

# clip NAME SIZE: c, a clip of SIZE random bytes; case_dir NAME: d, a folder for one run's records.
clip() { c=$work/$1 && head -c "$2" /dev/urandom > "$c"; }
case_dir() { d=$work/$1 && mkdir -p "$d"; }

# launch [-0] [-1] [-2] [-p] [-n] [-a FILE] [-A NAME] DIR PROGRAM ARGS...:
# runs PROGRAM, the stand-in player recording into DIR, its output, error
# and status into DIR/out, err, status; -0, -1, -2: that descriptor closed;
# -p: SIGPIPE ignored; -n: no player; -a: output to FILE; -A: argv[0].
launch() {
    local path="$HOST_BIN:$PATH" out= name= named= pipe= closed=
    while :; do
        case $1 in
            -[012]) closed+=${1#-} ;;
            -p) pipe=1 ;;
            -n) path=$work/empty && mkdir -p "$path" ;;
            -a) out=$2 && shift ;;
            -A) name=$2 && named=1 && shift ;;
            *) break ;;
        esac; shift
    done
    local dir=$1 && shift
    (
        exec > "$dir/out" 2> "$dir/err"
        [ -z "$out" ] || exec >> "$out"
        [[ $closed != *0* ]] || exec <&-
        [[ $closed != *1* ]] || exec >&-
        [[ $closed != *2* ]] || exec 2>&-
        [ -z "$pipe" ] || trap '' PIPE
        export PATH="$path" STANDIN_DIR="$dir"
        if [ -z "$named" ]; then exec $RUN "$@"
        elif [ -n "$RUN" ]; then exec $RUN -0 "$name" "$@"
        else exec -a "$name" "$@"; fi
    )
    echo $? > "$dir/status"
}

# traced FILE DIR PROGRAM ARGS...: launch, each process's writes traced whole
# into FILE by a strace given no path that launch would split.
traced() {
    install -D /dev/stdin "$work/bin/strace-writes" <<< '#!/bin/sh
exec strace -ff -qq -e trace=write -o "$TRACE" "$@"'
    TRACE=$1 PATH=$work/bin:$PATH RUN=strace-writes launch "${@:2}"
    cat "$1".* > "$1"
}

# preload COMMAND...: the failing-call library preloaded into the target's
# program, by a descriptor: a path may hold a space, or for qemu a comma.
preload() { local -x "${RUN:+QEMU_SET_ENV=}LD_PRELOAD=/proc/self/fd/9"; "$@" 9< "$FAILCALL_LIB"; }

announced='Launching audio player...'
player_args=$'aplay\n-r\n22100'
# How the real aplay describes the stream it plays.
player_format='Unsigned 8 bit, Rate 22100 Hz, Mono'
shipped_files="/usr/bin/Quorvel /usr/share/doc/quorvel/changelog.gz \
/usr/share/doc/quorvel/copyright /usr/share/man/man1/Quorvel.1.gz"

# programme_of CLIP: programme, the file of CLIP's expected programme, worked
# out once in a test (whose clips have names of their own).
programme_of() {
    programme=$work/${1##*/}.programme
    [ -e "$programme" ] || "$HOST_BIN/programme" "$1" > "$programme"
}

# expect_programme NAME DIR CLIP: the run in DIR played CLIP's programme, and ended well.
expect_programme() {
    local name=$1 dir=$2 clip=$3
    programme_of "$clip"
    expect_same "$name: the player gets the whole programme" "$dir/audio" "$programme"
    expect "$name: player arguments" "$(< "$dir/args")" "$player_args"
    expect "$name: the producer ends well, no stray descriptor on the pipe, exit status 0" \
        "$(< "$dir/children"), $(< "$dir/pipefds"), $(< "$dir/status")" "exit 0, 0, 0" || sed 's/^/  said: /' "$dir/err"
}

# expect_recorded NAME RECORDING CLIP: a real player recorded exactly CLIP's
# programme into RECORDING (raw), then only the silence (128) it pads with.
expect_recorded() {
    local wanted length
    programme_of "$3" && wanted=$programme && length=$(wc -c < "$wanted")
    head -c "$length" "$2" > "$work/recorded"
    expect_same "$1: the programme is recorded" "$work/recorded" "$wanted"
    expect "$1: only silence follows" \
        "$(tail -c +$((length + 1)) "$2" | tr -d '\200' | wc -c)" 0
}

# expect_played NAME FRAMES CLIP...: a card played each CLIP's programme in
# order, exactly, into FRAMES (S16_LE stereo): byte x as (x - 128) * 256 in
# both channels.  Around them silence (frames of 0); between and after, at most
# a period (1024 frames) of stale ones, which the driver's ring hands on.
expect_played() {
    local name=$1 frames=$2 at=0 n=0 clip start want length
    # stale FROM TO: the frames of FRAMES between those offsets that are not silence.
    stale() { tail -c +$(($1 + 1)) "$frames" | head -c $(($2 - $1)) | od -An -v -tx4 -w4 | grep -cvx ' 0*'; }
    for clip in "${@:3}"; do
        n=$((n + 1)) want=$work/played$n
        programme_of "$clip"
        sox -t raw -r 22100 -e unsigned -b 8 -c 1 "$programme" -t raw -L -e signed -b 16 -c 2 "$want"
        length=$(wc -c < "$want")
        # A programme opens with five passes of byte 0: 1000 frames of it mark its start.
        start=$(tail -c +$((at + 1)) "$frames" | grep -obUaPm1 '(\x00\x80){2000}' | head -n 1 | cut -d: -f1)
        [ -n "$start" ] || { bad "$name: programme $n (${clip##*/}) not found"; return 1; }
        start=$((at + start))
        expect "$name: programme $n starts on a frame, after $([ $n = 1 ] && echo silence only ||
            echo "at most 1024 stale frames")" \
            "$((start % 4)) $(( $(stale $at $start) <= (n == 1 ? 0 : 1024) ))" "0 1" || return 1
        cmp -n "$length" "$frames" "$want" "$start" 0 > "$work/differs" 2>&1
        expect "$name: programme $n (${clip##*/}) played exactly, from frame $((start / 4))" "$?" 0 ||
            { sed 's/^/  /' "$work/differs"; return 1; }
        at=$((start + length))
    done
    expect "$name: at most 1024 stale frames after the last" "$(( $(stale $at $(wc -c < "$frames")) <= 1024 ))" 1
}

# ended NAME STATUS MESSAGE: the run in d ended with STATUS, having said MESSAGE.
ended() { expect "$1: status and message" "$(< "$d/status") $(< "$d/err")" "$2 $3"; }

# expect_usage PROGRAM: with no argument, the usage naming it, status 1, nothing started.
expect_usage() {
    local d
    case_dir "usage${1//\//_}"
    launch "$d" "$1"
    ended "no argument" 1 "$(printf 'No audio file specified.\nUse: %s <audioFile>' "$1")"
    expect "no argument: nothing on standard output" "$(< "$d/out")" ""
    # A forked child would have had time to start the player by now.
    nap 0.2
    expect_missing "no argument: no player" "$d/args"
}

# expect_libraries PROGRAM: only the C library (on ARM the loader too) is
# needed, through the expected interpreter, built for the expected CPU.
expect_libraries() {
    expect "$1: shared libraries" \
        "$("$READELF" -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | xargs)" \
        "$(printf '%s\n' $NEEDED | sort | xargs)"
    expect "$1: program interpreter" \
        "$("$READELF" -l "$1" | sed -n 's/.*interpreter: \(.*\)\]/\1/p')" "$INTERPRETER"
    [ -z "${CPU:-}" ] || expect "$1: built for $CPU" "$("$READELF" -A "$1" | sed -n 's/^ *Tag_CPU_arch: //p')" "$CPU"
}

# expect_hardened PROGRAM: hardening-check finds every protection but CFI
# (Debian asks none), branch protection (AArch64's), on ARM stack clash
# protection (Thumb-1 has none), and fortification under noopt.
expect_hardened() {
    local report
    report=$(hardening-check "$1" 2> /dev/null)
    [ -n "$report" ] || bad "$1: hardening-check gave no report (package devscripts)"
    local allowed='Control flow integrity|Branch Protection'
    [ -n "${ARM:-}" ] && allowed="$allowed|Stack clash protection"
    [ -n "${FORTIFIED:-}" ] || allowed="$allowed|Fortify Source functions"
    expect "$1: no protection missing" \
        "$(grep ': no' <<< "$report" | grep -vE "^ ($allowed):")" ""
}

# installed_tests: the as-installed tests debian/tests/control names.
installed_tests() { sed -n 's/^Tests: //p' "$SOURCE_DIR/debian/tests/control" | xargs; }

skip() { echo "skipped: $*"; exit 77; }

finish() {
    echo "$passes passed, $fails failed"
    [ "$fails" -eq 0 ]
}
