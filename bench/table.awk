# SPDX-License-Identifier: MIT
# The bench's table, from the guest's "KVT7 FIGURE bench WHAT VALUES..."
# lines (see guest.sh): times arrive in microseconds and show in
# milliseconds. Set on the command line: kernel, accel, clock
# ("instructions" or "host"), and the commands and replies of a whole run
# (card_protocol.sh).

$1 != "KVT7" || $2 != "FIGURE" || $3 != "bench" { next }
# From here on $2 is WHAT, and the values follow.
{ sub(/^KVT7 FIGURE bench /, "FIGURE ") }
$2 == "rounds" { rounds = $3 }
$2 == "interfaces" { interfaces[++setups] = $3; node[setups] = $4; sub(/^\/dev\//, "", node[setups]) }
$2 == "speed" || $2 == "start-up" || $2 == "at-terminal" {
    key = $2 " " $3
    median[key] = $4; least[key] = $5; most[key] = $6; runs[key] = $7
}
$2 == "calls" {
    calls[$3] = $4; writes[$3] = $5; reads[$3] = $6; other[$3] = $7; others[$3] = $8; outputs[$3] = $9
}
$2 == "opens" { foreignOpens = $3; cardOpens = $4; sysfsOpens = $5 }
$2 == "cpus" { cpus = $3 }
$2 == "span" { span[$3] = $4 }

function ms(us) { return us == "" ? "-" : sprintf("%.2f", us / 1000) }
function ratio(a, b) { return a == "" || b == "" || b == 0 ? "-" : sprintf("%.3f", a / b) }

# timeRow(label, key [, base [, base2]]): with the ratios of its median to
# theirs when given.
function timeRow(label, key, base, base2) {
    printf "  %-48s %7s %7s %7s %4s", label, ms(median[key]), ms(least[key]), ms(most[key]), runs[key]
    if (base != "") printf " %8s", ratio(median[key], median[base])
    if (base2 != "") printf " %9s", ratio(median[key], median[base2])
    printf "\n"
}

function timeHeader(first, ratios) {
    printf "  %-48s %7s %7s %7s %4s%s\n", first, "median", "min", "max", "runs", ratios ? "  vs bare  vs hidapi" : ""
}

# The other calls arrive as name:count,name:count.
function callRow(label, name, list) {
    list = other[name] == 0 ? "" : others[name]
    gsub(/:/, " x", list)
    gsub(/,/, ", ", list)
    printf "  %-12s %9s %14s %13s %14s %7s  %s\n", label, calls[name], writes[name], reads[name], outputs[name],
        other[name], list
}

# target(text, held): one line of the closing list.
function target(text, held) {
    printf "  %-74s %s\n", text, held == "" ? "not measured" : (held ? "met" : "NOT MET")
}

function known(value) { return value != "" && value != "-" }

END {
    printf "\nBench: kvt7test, a bare hidraw loop and hidapi against the same uhid kvt7card,\n"
    printf "Debian kernel %s in qemu (%s, 1 CPU), one boot; %s timed runs each after a warm-up,\n", kernel, accel, rounds
    if (clock == "instructions") {
        clockText = "which counts instructions\n(qemu -icount shift=0: one instruction a nanosecond)"
    } else {
        clockText = "which follows the host's\n(the host's load and qemu's translation of each new process show in it)"
    }
    printf "the programs taking turns. Times in ms of the guest's clock, %s.\n\n", clockText

    printf "Whole bench test, no terminal (its key wait returns at once), fork to exit:\n"
    timeHeader("program", 1)
    timeRow("bare loop: write/read on the hidraw node", "speed bare", "speed bare")
    timeRow("hidapi: hid_open, hid_write/hid_read", "speed hidapi", "speed bare")
    timeRow("kvt7test", "speed kvt7test", "speed bare", "speed hidapi")
    timeRow("kvt7test among " interfaces[2] " interfaces", "speed kvt7test-64", "speed bare", "speed hidapi")
    timeRow("kvt7batch (a poll before each reply)", "speed kvt7batch", "speed bare", "speed hidapi")

    printf "\nSystem calls, one run each under strace -f -y, output into a file (hot path: first command\n"
    printf "written to last reply read; %d commands, %d replies; stdout writes: in the whole run):\n", commands,
        replies
    printf "  %-12s %9s %14s %13s %14s %7s\n", "program", "whole run", "hidraw writes", "hidraw reads", "stdout writes",
        "other"
    callRow("bare loop", "bare")
    callRow("hidapi", "hidapi")
    callRow("kvt7test", "kvt7test")
    callRow("kvt7batch", "kvt7batch")

    printf "\nSeveral cards: kvt7batch over uhid cards that answer 1 ms late (kvt7card --reply-delay=1),\n"
    printf "on %s virtual CPU(s), fork to exit, the two runs taking turns:\n", cpus == "" ? "-" : cpus
    timeHeader("cards", 0)
    timeRow("1 card (--device, one process)", "speed batch-1")
    timeRow("4 cards (--all, a process each)", "speed batch-4")
    fourToOne = ratio(median["speed batch-4"], median["speed batch-1"])
    printf "  %-48s %7s\n", "4 cards against 1", fourToOne
    printf "  (a card's first report to its last, mean: %s ms alone, %s ms among 4)\n", ms(span["batch-1"]),
        ms(span["batch-4"])

    printf "\nStart-up, kvt7test at a terminal (vm-pty): fork to the first test header:\n"
    timeHeader("HID interfaces present", 0)
    timeRow(interfaces[1] " interface (the card, " node[1] ")", "start-up 1")
    timeRow(interfaces[2] " interfaces (" interfaces[2] - 1 " foreign, the card " node[2] ")", "start-up 64")
    growth = known(median["start-up 64"]) && known(median["start-up 1"]) ? median["start-up 64"] - median["start-up 1"] : ""
    printf "  %-48s %7s\n", "difference", ms(growth)
    printf "  (and from the first header to the closing line: %s ms with 1, %s ms with %s)\n",
        ms(median["at-terminal 1"]), ms(median["at-terminal 64"]), interfaces[2]
    printf "  Opens among %s interfaces (strace): foreign hidraw nodes %s, the card's node %s, sysfs files %s\n",
        interfaces[2], foreignOpens == "" ? "-" : foreignOpens, cardOpens == "" ? "-" : cardOpens,
        sysfsOpens == "" ? "-" : sysfsOpens

    toBare = ratio(median["speed kvt7test"], median["speed bare"])
    toHidapi = ratio(median["speed kvt7test"], median["speed hidapi"])
    printf "\nTargets:\n"
    target("kvt7test within 1.05x of the bare loop (" toBare ")", known(toBare) ? toBare <= 1.05 : "")
    target("kvt7test no slower than hidapi (" toHidapi ")", known(toHidapi) ? toHidapi <= 1.0 : "")
    target("one write a command, one read a reply, no poll or ioctl on the hot path",
        calls["kvt7test"] == "" ? "" : writes["kvt7test"] == commands && reads["kvt7test"] == replies &&
        others["kvt7test"] !~ /(poll|select|ioctl)/)
    target("start-up among " interfaces[2] " interfaces within 5 ms of 1 (+" ms(growth) " ms)",
        growth == "" ? "" : growth <= 5000)
    target("no open of a foreign hidraw node", foreignOpens == "" ? "" : foreignOpens == 0)
    target("kvt7batch: one write a command, one read a reply, at most one poll a reply",
        calls["kvt7batch"] == "" ? "" : writes["kvt7batch"] == commands && reads["kvt7batch"] == replies &&
        (other["kvt7batch"] == 0 || others["kvt7batch"] ~ /^poll:[0-9]+$/ && substr(others["kvt7batch"], 6) <= 263))
    target("4 cards in at most 1.25x the time of 1 (" fourToOne ")", known(fourToOne) ? fourToOne <= 1.25 : "")
    printf "\n"
}
