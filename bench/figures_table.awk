# Prints figure lines (see bench/figures.h; run with -F '\t') as one table: for every row its
# subject and each of its references with the unit, the number of samples and their minimum,
# median and maximum, and on each reference's line the ratio of the subject's median to the
# reference's. Sections and rows come out in the order of the input.

function number(v, a) {
    a = v < 0 ? -v : v
    if (a >= 1000) return sprintf("%.0f", v)
    if (a >= 100) return sprintf("%.1f", v)
    if (a >= 1) return sprintf("%.2f", v)
    return sprintf("%.3g", v)
}

# Sets Count, Least, Median and Most from samples separated by spaces.
function statistics(text, values, i, j, t) {
    Count = split(text, values, " ")
    for (i = 2; i <= Count; i++) {
        t = values[i] + 0
        for (j = i - 1; j >= 1 && values[j] + 0 > t; j--) values[j + 1] = values[j]
        values[j + 1] = t
    }
    if (Count == 0) return
    Least = values[1] + 0
    Most = values[Count] + 0
    Median = Count % 2 ? values[(Count + 1) / 2] + 0 : (values[Count / 2] + values[Count / 2 + 1]) / 2
}

function show(label, unit, ratio) {
    if (Count == 0)
        printf "%-56s %-7s %3d %10s %10s %10s %7s\n", label, unit, 0, "-", "-", "-", ratio
    else
        printf "%-56s %-7s %3d %10s %10s %10s %7s\n", label, unit, Count, number(Least),
            number(Median), number(Most), ratio
}

BEGIN {
    printf "%-56s %-7s %3s %10s %10s %10s %7s\n", "", "unit", "n", "min", "median", "max", "ratio"
}

NF >= 5 {
    if ($1 != Section) {
        Section = $1
        Row = ""
        printf "\n%s\n", Section
    }
    statistics($6)
    if ($3 == "subject") {
        Row = $2
        SubjectMedian = Count ? Median : ""
        show("  " $4, $5, "")
    } else {
        ratio = "-"
        if ($2 == Row && SubjectMedian != "" && Count && Median > 0)
            ratio = number(SubjectMedian / Median)
        show("    vs " $4, $5, ratio)
    }
}
