# Writes a data file of one shape of the benchmark's sweep: a comment line, then `rows` rows of an
# integer id and `cols` - 1 more fields, numbers with four decimals ("num") or words of 3 to 10
# small letters ("text"). Fixed seed, so every run reads the same file.
#   mawk -v rows=1000000 -v cols=11 -v kind=num -f generate-shape.awk > data.txt
BEGIN {
    srand(42)
    letters = "abcdefghijklmnopqrstuvwxyz"
    print "* id and " (cols - 1) " " kind " fields"
    for (i = 1; i <= rows; i++) {
        line = i
        for (c = 2; c <= cols; c++) {
            if (kind == "text") {
                n = 3 + int(rand() * 8)
                w = ""
                for (k = 0; k < n; k++)
                    w = w substr(letters, 1 + int(rand() * 5 + (k % 3) * 7), 1)
                line = line " " w
            } else {
                line = line " " sprintf("%.4f", rand() * 100)
            }
        }
        print line
    }
}
