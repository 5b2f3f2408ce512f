#!/bin/sh
# SPDX-License-Identifier: MIT
# The login script of the operator at the seat (atseat's .profile runs it
# on tty1):
# when the checks ask (/run/kvt7/seat-go), runs kvt7test and kvt7diag from
# this session, without a terminal, and leaves their output to the checks.
while [ ! -e /run/kvt7/seat-go ]; do sleep 0.2; done
out=/run/kvt7/seat.out
{
    setsid -w kvt7test </dev/null
    echo "
kvt7test exit $?"
    setsid -w kvt7diag </dev/null
    echo "kvt7diag exit $?"
} >"$out.partial" 2>&1
mv "$out.partial" "$out"
# The session stays open: its ACL on the node stays too.
exec sleep infinity
