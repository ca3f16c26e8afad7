# The awk program equivalent to bench.set: the same four column pairs, side by side, with "-"
# where a pair has fewer rows. Written as a stream, in constant memory: the main loop gives the
# two selections that take every row; each of the two conditional ones has a reader of its own
# on the same file, which fetches that selection's next row when an output line needs it (a
# conditional selection never has more rows than the main loop, so its reader never falls behind).
function num(s) { return s ~ /^[-+.]?[0-9]/ || s ~ /^[-+]\.[0-9]/ }
# The next row the selection of `reader` (1 or 3) takes, as its output columns; "" when the file
# has no more.
function fetch(reader,    line, f, n) {
    while ((getline line < name[reader]) > 0) {
        if (line ~ /^\*/ || line == "")
            continue
        n = split(line, f)
        if (reader == 1 && n >= 4 && num(f[4]) && f[4] + 0 > 50)
            return "\t" f[1] "\t" f[3]
        if (reader == 3 && n >= 11 && num(f[10]) && f[10] + 0 <= 25 && num(f[11]) && f[11] + 0 > 10)
            return sprintf("\t%s\t%g", f[2], f[8] * 2.5 - f[9])
    }
    return ""
}
FNR == 1 {
    # awk keeps one stream per file name: the second reader names the same file another way
    name[1] = FILENAME
    name[3] = (FILENAME ~ /^\// ? "/." : "./") FILENAME
}
/^\*/ || $0 == "" { next }
{
    one = fetch(1); three = fetch(3)
    print $1 "\t" $2 (one == "" ? "\t-\t-" : one) sprintf("\t%g", ($5 + $6) * 0.5 + $7 / 3) (three == "" ? "\t-\t-" : three)
}
