#!/bin/sh
# SPDX-License-Identifier: MIT
# The boot tier's initramfs: what Debian's own initramfs does for this
# machine and no more. It loads the disk's and ext4's modules, mounts the
# root read-write and hands over to the root's systemd.
TIER=boot
. /vm/guest_lib.sh

fail() {
    step_fails initramfs "$*"
    echo "KVT7 EXIT 1"
    poweroff -f
}

mkdir -p /proc /sys /dev /root
mount -t proc proc /proc && mount -t sysfs sysfs /sys && mount -t devtmpfs devtmpfs /dev || poweroff -f
exec </dev/console >/dev/console 2>&1
# One module may fail and not matter: crc32c-intel on a processor without
# SSE4.2, where crc32c_generic serves.
refused=""
while read -r module parameters; do
    vm-modload "/lib/modules/$module" $parameters || refused="$refused $module"
done </vm/root.modules
wait_until 10 test -b /dev/vda || fail "no /dev/vda (modules refused:$refused)"
mount -t ext4 -o rw /dev/vda /root || fail "cannot mount /dev/vda (modules refused:$refused)"
umount /proc /sys
mount --move /dev /root/dev || fail "cannot move /dev"
exec switch_root /root /sbin/init
