#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The boot tier: the packages on a booted Debian 12, with the real daemons.
# A root made as the package tier's is (debootstrap, cached in
# $KVT7_CACHE/boot), with systemd, udev, logind, dbus and acl, becomes an
# ext4 disk image (mke2fs -d: nothing is mounted here), the kernel's modules
# that the guest needs put into it; qemu boots it on Debian's kernel
# (tests/vm/host_lib.sh) through a small initramfs that mounts it and hands over
# to systemd. A unit of the image (kvt7-boot.service) runs guest.sh once the
# system is up: apt-get install of the packages from local files (the
# machine has no network), then the access to the card as udev and logind
# give it, shown on the console ("KVT7BOOT " lines) and judged there in the
# result lines of scripts/steps.sh, which are the tier's.
#
# Exits 0 when every check passed, 77 (after a SKIPPED: line) when the
# tools, the kernel or the root cannot be had here, 1 otherwise.
set -u
cd "$(dirname "$0")/../.."
TIER=boot
. scripts/lib.sh

BUILD=build-boot
HELPERS=$BUILD/helpers
. tests/vm/host_lib.sh
# The station's screen and records add some two minutes to the guest's run.
VM_TIMEOUT=${KVT7_VM_TIMEOUT:-600}

ROOT_CACHE=$KVT7_CACHE/boot
# Beyond minbase: process 1 and the daemons, the accounts' tools, getfacl,
# jq for the records, tmux for kvt7watch's screen.
ROOT_PACKAGES=acl,adduser,dbus,jq,kmod,libpam-systemd,procps,systemd-sysv,tmux,udev
ROOT_DIR=$PWD/$BUILD/root
IMAGE=$BUILD/root.img
# What the initramfs loads to mount the root, and what the guest loads
# itself: the cards' USB gadget route (the rule matches USB devices) and
# the HID stack.
ROOT_MODULES="virtio_pci virtio_blk ext4"
GUEST_MODULES="dummy_hcd libcomposite usb_f_hid usbhid hid_generic"
QEMU_OPTIONS=(-drive "file=$IMAGE,format=raw,if=virtio" -m 1024)
VERSION=$(project_version)
DEBS=(dist/kvt7test_"$VERSION"_amd64.deb dist/kvt7test-tools_"$VERSION"_amd64.deb
    dist/kvt7test-station_"$VERSION"_amd64.deb)

# The modules, as the kernel package has them, and their modules.dep.
put_modules() {
    local from=$KERNEL_TREE/lib/modules/$KERNEL_VERSION to=$ROOT_DIR/lib/modules/$KERNEL_VERSION path
    mkdir -p "$to" && cp "$from"/modules.order "$from"/modules.builtin "$from"/modules.builtin.modinfo "$to/" || return 1
    module_order /dev/null $ROOT_MODULES $GUEST_MODULES >"$BUILD/modules.list" || return 1
    while read -r path; do
        (cd "$from" && cp --parents "${path#"$from"/}" "$to/") || return 1
    done <"$BUILD/modules.list"
    depmod -b "$ROOT_DIR" "$KERNEL_VERSION"
}

# The machine's own setup: the checks' unit, the operator logged in on tty1,
# and nothing that would take the console, apt's lock or the time meanwhile.
put_units() {
    local units=$ROOT_DIR/etc/systemd/system
    cp tests/boot/kvt7-boot.service "$units/" &&
        ln -s ../kvt7-boot.service "$units/multi-user.target.wants/kvt7-boot.service" &&
        mkdir -p "$units/getty@tty1.service.d" && cp tests/boot/autologin.conf "$units/getty@tty1.service.d/" &&
        ln -s /dev/null "$units/serial-getty@ttyS0.service" &&
        rm -f "$units"/timers.target.wants/* || return 1
    echo kvt7boot >"$ROOT_DIR/etc/hostname"
}

lay_out_root() {
    rm -rf "$ROOT_DIR" && mkdir -p "$ROOT_DIR" &&
        tar -C "$ROOT_DIR" --numeric-owner -xpf "$ROOT_TARBALL" || return 1
    put_modules || { echo "modules"; return 1; }
    put_units || { echo "units"; return 1; }
    mkdir "$ROOT_DIR/kvt7" && cp "${DEBS[@]}" tests/boot/guest.sh tests/boot/guest_watch.sh tests/boot/at-seat.sh scripts/steps.sh "$ROOT_DIR/kvt7/" &&
        echo "$VERSION" >"$ROOT_DIR/kvt7/version" || return 1
    # The operator at the seat, whose login runs at-seat.sh.
    chroot "$ROOT_DIR" useradd --create-home --shell /bin/sh atseat &&
        echo '[ "$(tty)" != /dev/tty1 ] || exec /kvt7/at-seat.sh' >>"$ROOT_DIR/home/atseat/.profile"
}

make_image() {
    local size
    size=$(( $(du -sm "$ROOT_DIR" | cut -f1) + 384 ))
    rm -f "$IMAGE" && mke2fs -q -F -t ext4 -L kvt7boot -d "$ROOT_DIR" "$IMAGE" "${size}M"
}

make_initramfs() {
    stage_base && cp tests/boot/init.sh "$STAGE/init" && stage_programs "$HELPERS/vm-modload" &&
        stage_modules root $ROOT_MODULES && pack_initramfs
}

require_machine
ensure_packages debootstrap e2fsprogs || skip "debootstrap or e2fsprogs cannot be installed (not root?)"
[ "$(id -u)" -eq 0 ] || skip "the root's files keep their owners only for root"
mkdir -p "$BUILD"
start=$SECONDS
scripts/package.sh >"$BUILD/package.log" 2>&1 || { tail -20 "$BUILD/package.log"; stop packages "scripts/package.sh failed"; }
build_helpers tests/vm || stop build "the VM helpers did not build"
make_root_tarball "$ROOT_CACHE" "$ROOT_PACKAGES" ||
    skip "no $DEBIAN_SUITE root in $ROOT_CACHE, and debootstrap cannot make one"
what=$(lay_out_root) || stop image "the root could not be laid out: $what"
make_image || stop image "mke2fs could not make the disk image"
rm -rf "$ROOT_DIR"
make_initramfs || stop initramfs "the initramfs could not be made"
say "$TIER: image and initramfs made in $((SECONDS - start))s"
run_guest
console_text | grep -a '^KVT7'
judge_guest boot
status=$?
rm -f "$IMAGE"
say "$TIER: took $((SECONDS - start))s"
exit $status
