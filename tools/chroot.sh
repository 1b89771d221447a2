#!/usr/bin/env bash
# Makes the chroot sbuild builds the armel package in and autopkgtest runs debian/tests
# in: the target suite for this machine's architecture with armel, the cross compiler,
# the cross Build-Depends alone (a missing one fails the build), the suite's blhc and
# what the tests depend on.  Cached as SUITE-ARCH-chroot-KEY (debian/control,
# debian/tests/control, this script).  Prints the folder.
set -eu
cd "$(dirname "$0")/.."
. tools/suite.sh
arch=$(dpkg --print-architecture)
depends=$(sed -n 's/^Depends: //p' debian/tests/control | tr ', ' '\n\n' | grep -vx -e @ -e '' | sort -u | xargs)
key=$(cat debian/control debian/tests/control "$0" | sha256sum | cut -c1-16)
cache_entry "$suite-$arch-chroot-$key" chroot.tar 1000
echo "chroot: building a Debian $suite $arch chroot for package builds and tests (about a minute)" >&2
bootstrap 1300 chroot.tar --variant=buildd --architectures="$arch,armel" \
    --include="crossbuild-essential-armel,fakeroot,blhc,${depends// /,}" --skip=cleanup/apt/lists \
    --customize-hook='copy-in debian /tmp' \
    --customize-hook='chroot "$1" apt-get -qq -y build-dep -a armel -P cross,nocheck /tmp' \
    --customize-hook='chroot "$1" apt-get -qq -y satisfy "libc-dev:armel, libstdc++-dev:armel"' \
    --customize-hook='rm -r "$1/tmp/debian"'
cache_keep "$suite-$arch-chroot-"
