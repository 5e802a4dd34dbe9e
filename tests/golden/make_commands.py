#!/usr/bin/python3
"""Writes the golden corpus's batch commands (tests/golden/commands.tsv) once.

    make_commands.py > tests/golden/commands.tsv

The commands file is checked in and is what the golden test reads: the test never runs this
generator, so neither Python's random numbers nor its number formatting have to stay the same.
Run it again only to grow or change the corpus on purpose, then regenerate the expected output
with scripts/golden-corpus.sh and review both diffs.

Every START is followed by a save of its listing (file Lnnnn.txt). The corpus opens with a
section of cheap cells that the exhaustive scan also decides in a moment: the golden test runs
that section, everything before the first `clear`, with --literal too. The number of STARTs of
each family goes to standard error.
"""
import collections
import math
import random
import sys

rng = random.Random(20250611)
counts = collections.Counter()
family_name = None


def family(name):
    global family_name
    family_name = name


Q, K = 1.602e-19, 1.381e-23

lines = []
saves = 0


def uniform(a, b):
    return rng.uniform(a, b)


def log_uniform(a, b):
    return math.exp(rng.uniform(math.log(a), math.log(b)))


def chance(p):
    return rng.random() < p


def text(x):
    """A number text as a user might type it or a tool might write it."""
    form = rng.choice(["%.17g", "%.6g", "%.4g", "repr", "%.3e"])
    return repr(x) if form == "repr" else form % x


def start(*fields):
    global saves
    assert len(fields) == 7
    lines.append("start\t" + "\t".join(fields))
    counts[family_name] += 1
    saves += 1
    lines.append("save\tL%04d.txt" % saves)


def clear():
    lines.append("clear")


# --- Cheap cells: the exhaustive scan (--literal) also runs them in well under a second. ------
# Small cells that find a point at every voltage (the first scan starts at most 2e-4 A below its
# point and the curve climbs by far less than that) and cells whose scans start just below the
# 0.01 A ceiling (a negative photocurrent), as in tests/cli/differential.sh.
def small_cell():
    S = log_uniform(1e-3, 10)
    JphS = log_uniform(1e-8, 1e-4)
    I0 = log_uniform(1e-30, 1e-15)
    T = uniform(200, 400)
    cmax = math.log(1e-6 / I0) / 1.6
    c = uniform(cmax / 4, cmax)
    n = Q / (c * K * T)
    Rsh = log_uniform(0.4 / JphS, 1e10)
    Rs = 0 if chance(0.2) else log_uniform(1e-3, 1e4)
    start(text(S), text(JphS / S), text(Rs), text(Rsh), text(I0 / S), text(n), text(T))


def ceiling_cell():
    S = log_uniform(1e-3, 1e3)
    JphS = -(0.005 - log_uniform(1e-9, 4e-7))
    Rs = text(0 if chance(0.2) else log_uniform(1e-3, 100))
    Rsh = text(log_uniform(10, 1e8))
    Jo = text(log_uniform(1e-16, 1e-8))
    n = text(log_uniform(1e-3, 0.05) if chance(0.3) else uniform(0.7, 3))
    if chance(0.25):
        n = "-" + n
    if chance(0.25):
        Jo = "-" + Jo
    start("%.17g" % S, "%.17g" % (JphS / S), Rs, Rsh, Jo, n, text(uniform(200, 400)))


family("cheap (also --literal)")
for i in range(48):
    small_cell() if i % 2 == 0 else ceiling_cell()
clear()  # ends the literal section

# --- Ordinary cells: laboratory cells of every size with realistic parameters. ----------------
family("ordinary cells")
for i in range(420):
    S = log_uniform(0.01, 100)
    Jph = uniform(0.001, 0.05)
    Rs = 0 if chance(0.05) else log_uniform(1e-3, 50)
    Rsh = log_uniform(10, 1e7)
    Jo = log_uniform(1e-17, 1e-7)
    n = uniform(0.8, 2.5)
    T = uniform(200, 400)
    start(*(text(v) for v in (S, Jph, Rs, Rsh, Jo, n, T)))
    if chance(0.03):
        clear()

# --- Wafers: 156 mm to 243 cm^2, a real wafer's small Rs and modest Rsh. --------------------
family("wafers")
start("243", "0.04", "0.005", "50", "1e-13", "1", "300")
start("243", "0.04", "10", "50000", "1e-13", "1", "300")
start("243", "0.04", "0.001", "50000", "1e-13", "1", "300")
for i in range(150):
    S = uniform(156, 243)
    Jph = uniform(0.035, 0.042)
    Rs = 0 if chance(0.05) else log_uniform(1e-4, 0.02)
    Rsh = log_uniform(5, 5000)
    Jo = log_uniform(1e-15, 1e-11)
    n = uniform(0.9, 1.6)
    T = uniform(270, 350)
    start(*(text(v) for v in (S, Jph, Rs, Rsh, Jo, n, T)))

# --- Module-like ideality: n of 36 to 144 (cells in series). ---------------------------------
family("module-like n")
for i in range(110):
    cells = rng.choice([36, 48, 54, 60, 72, 96, 120, 144])
    n = cells * uniform(1.0, 1.5) if chance(0.7) else float(cells)
    S = log_uniform(1, 250)
    Jph = uniform(0.02, 0.045)
    Rs = log_uniform(1e-3, 5)
    Rsh = log_uniform(50, 1e5)
    Jo = log_uniform(1e-14, 1e-8)
    T = uniform(250, 350)
    start(*(text(v) for v in (S, Jph, Rs, Rsh, Jo, n, T)))

# --- Special values in every field, both signs of n and Jo. ----------------------------------
family("special values")
SPECIAL = ["0", "-0", "5e-324", "1e300", "1.7976931348623157e308"]
DEFAULTS = ["0.5", "0.01", "10", "50000", "1e-13", "1", "300"]
for field in range(7):
    for value in SPECIAL:
        fields = list(DEFAULTS)
        fields[field] = value
        start(*fields)
for field in (1, 4, 5):  # Jph, Jo, n negative
    for value in ["-5e-324", "-1e-300", "-1e-13", "-1", "-1e300", "-1.7976931348623157e308"]:
        fields = list(DEFAULTS)
        fields[field] = value
        start(*fields)
for i in range(130):
    start(rng.choice(["5e-324", "1e-300", "1e-3", "0.5", "243", "1e300", "1.7976931348623157e308"]),
          rng.choice(["0", "-0", "5e-324", "-5e-324", "1e-300", "0.01", "0.04", "-0.01", "1e300",
                      "-1e300"]),
          rng.choice(["0", "-0", "5e-324", "1e-9", "0.005", "10", "1e9", "1e300",
                      "1.7976931348623157e308"]),
          rng.choice(["5e-324", "1e-300", "1e-3", "50", "50000", "1e30", "1.7976931348623157e308"]),
          rng.choice(["0", "-0", "5e-324", "1e-300", "1e-13", "-1e-13", "1", "1e300", "-1e300"]),
          rng.choice(["0", "-0", "5e-324", "1e-300", "0.01", "1", "-1", "72", "1e300", "-1e300"]),
          rng.choice(["5e-324", "1e-310", "1", "300", "1e300", "1.7976931348623157e308"]))

# --- Refused parameters (S <= 0, Rsh <= 0, T <= 0, Rs < 0), mostly right after a good run: the
# refusal keeps the boxes and the listing of the run before it. ------------------------------
family("refused parameters")
REFUSALS = [(0, "0"), (0, "-0"), (0, "-1"), (0, "-5e-324"), (3, "0"), (3, "-0"), (3, "-50000"),
            (6, "0"), (6, "-300"), (6, "-5e-324"), (2, "-1"), (2, "-5e-324"), (2, "-1e300")]
for i, (field, value) in enumerate(REFUSALS * 4):
    good = [text(log_uniform(0.1, 200)), text(uniform(0.01, 0.04)), text(log_uniform(1e-3, 20)),
            text(log_uniform(100, 1e6)), text(log_uniform(1e-15, 1e-10)), text(uniform(1, 2)),
            text(uniform(250, 350))]
    if i % 4 != 3:
        start(*good)
    refused = list(good)
    refused[field] = value
    start(*refused)
    if i % 5 == 0:
        clear()
        start(*refused)

# --- Texts that are not numbers, and numbers beyond the double range. ------------------------
family("not numbers, beyond the double range")
NOT_NUMBERS = ["", " ", "abc", "1,5", "1.5.2", "1e", "1e+", "e5", "--1", "+-1", "0x10", "inf",
               "-inf", "NaN", "1e400", "-1e400", "1e-400", "1e5000", ".", "-.", " 1", "1 ",
               "1\u00a0", "\uff11", "1d5", "1E5", "1e-5", "５", "1_000", "1'000", "0.5x"]
for i, bad in enumerate(NOT_NUMBERS):
    for field in (0, 3, 6) if i % 3 == 0 else (i % 7,):
        fields = list(DEFAULTS)
        fields[field] = bad
        start(*fields)
for i in range(20):
    fields = list(DEFAULTS)
    fields[rng.randrange(7)] = rng.choice(["1e400", "-1e400", "1.8e308", "-1.8e308", "1e309"])
    start(*fields)

# --- Sets that leave the fast scan to stepping or reach the stepping limit: the sets that once
# stepped for minutes (bench/scan_bench.cpp, BM_FormerlySlow), and their neighbours. -----------
family("stepping path and limit")
FORMERLY_SLOW = [
    ("0.5", "0.01", "10", "50000", "-1e-13", "1", "300"),
    ("0.5", "0.1", "10", "50000", "-1e-13", "1", "300"),
    ("0.5", "0.01", "1e308", "50000", "1e-13", "1", "300"),
    ("0.5", "0.01", "10", "50000", "1e308", "1", "300"),
    ("0.5", "0.01", "10", "50000", "1e-13", "-1", "300"),
    ("243", "0.04", "10", "50000", "-1e-13", "1", "300"),
    ("1", "5e6", "10", "50000", "-1e-13", "1", "300"),
    ("0.5", "0.01", "10", "50000", "1e300", "-1", "300"),
    ("0.5", "0.01", "10", "50000", "-1e300", "0.01", "300"),
    ("0.5", "1", "1e300", "50000", "1e-13", "1", "300"),
    ("0.5", "0.01", "10", "50000", "-1e-13", "1e-300", "300"),
    ("0.5", "0.01", "10", "50000", "-1e300", "1e300", "300"),
    ("24.392417118900823", "0.043920055510471283", "297.47658924055645", "1036.5319728677548",
     "-1.4217300553025171e-06", "2.4980209530303426", "400.44913295120364"),
    ("1.2809853833094067", "-1.5108790048754071e-06", "1388.7645103608445", "1931.2224298198878",
     "2.8734440608543461e-10", "-2.0630679368116192", "146.48919287869984"),
    # Scans from a current the 1e-08 A step cannot advance: refused after the first step.
    ("1", "-1e9", "10", "50000", "1e-13", "1", "300"),
    ("1", "1e9", "10", "50000", "1e-13", "1", "300"),
    ("1e10", "1e-3", "10", "50000", "1e-13", "1", "300"),
    # No point at any voltage: every scan runs to the ceiling.
    ("0.5", "0.01", "1e9", "1", "1e-13", "1", "300"),
    # |Vj / Rsh| and |Jo S| near the largest double.
    ("0.5", "0.01", "10", "5e-324", "1e-13", "1", "300"),
    ("1", "0.01", "10", "50000", "1.7e308", "1", "300"),
]
for fields in FORMERLY_SLOW:
    start(*fields)
# Sets the fast scan really leaves to stepping (found by counting FastScanner::SteppedSoFar() over
# random sets with I0 = Jo S within 2^-30 of the largest double, where the search cannot rule
# out an overflow inside a scan).
STEPPING = [
    # Stepped to the limit of 100,000 steps, then refused.
    ("1.0", "0.0", "1.5947245143266453e-06", "3877.6146656885217",
     "-1.7976931348596972e+308", "0.06900326791651404", "661.5213362898793"),
    ("4.0", "0.01", "84763.26271720788", "283.1820651402894",
     "4.494232837150903e+307", "-0.9528949498012748", "337.51850107476054"),
    ("2.0", "1e-05", "3.078399083343119e-05", "42667435.58161069",
     "-8.988465674300814e+307", "0.0900579219135764", "137.60955567956205"),
    ("2.0", "0.01", "2.8468083108303895e-06", "2476.9902866913794",
     "-8.988465674303595e+307", "0.4099315446232762", "98.8791194108879"),
    ("1.0", "1e-05", "1.8361330807050995e-06", "0.39460704115107165",
     "-1.797693134861298e+308", "0.4105927817350496", "43.953845440957764"),
    ("1.0", "0.0", "0.10775351320967301", "0.24267010890661386",
     "-1.7976931348615216e+308", "0.3175591314803119", "120.87511387978296"),
    ("4.0", "0.0", "0.09299106938993035", "0.0012171130124586345",
     "-4.4942328371521e+307", "0.2939254582253073", "46.407118188530106"),
    ("4.0", "1e-05", "3.933857192912762e-06", "500151.9831854984",
     "-4.4942328371495004e+307", "0.04498035114087632", "58.12207482339419"),
    ("1.0", "0.01", "265763.24288758176", "469.03263718689345",
     "1.7976931348601536e+308", "-12.489934247826891", "46.404087897787186"),
    ("1.0", "1.0", "655497.5922895333", "252.02855583435957",
     "1.797693134861693e+308", "-0.017807325313301776", "15.984145802683743"),
    ("1.0", "0.01", "17097.05027715076", "0.0001752348739496757",
     "1.7976931348592024e+308", "-0.03253769856361278", "161.00838091204508"),
    ("4.0", "0.0", "0.0015049268392073926", "1216972.3954414425",
     "-4.4942328371525705e+307", "0.13513289190897518", "96.76623815475138"),
    ("4.0", "1.0", "58.26353649241319", "31106618.708443716",
     "4.4942328371536877e+307", "-0.06173342350279385", "166.597915100948"),
    ("1.0", "0.01", "0.01833241891169922", "44691859.588103615",
     "-1.7976931348605564e+308", "0.033460188575688145", "931.0858775795494"),
    ("4.0", "0.01", "53.32679015113712", "16.89145052579858",
     "4.494232837153877e+307", "-0.18082001091222547", "345.60554557390634"),
    ("2.0", "1.0", "137306.91902581387", "6.047539493465566",
     "8.988465674300047e+307", "-0.014631174377892927", "970.1914779454075"),
    # Stepped a few thousand steps, then an overflow ends the run.
    ("2.0", "1e-05", "926566.2351838418", "1.3027666281455875e-06",
     "8.988465674296004e+307", "-0.021280491917760536", "31.62114693713981"),
    ("1.0", "1e-05", "46559.904460391976", "3.4337735582284745",
     "1.7976931348621658e+308", "-0.04147454227046167", "58.57709114454786"),
    ("4.0", "1e-05", "218588.07322927157", "0.0962877090151268",
     "4.4942328371557603e+307", "-8.312230822869713", "862.8508621633997"),
    ("4.0", "1e-05", "15578.534302433338", "8361564.538619795",
     "4.4942328371556685e+307", "-0.7032942081211035", "16.47799491724998"),
    ("2.0", "1e-05", "506929.3096407353", "0.3602347065385987",
     "8.988465674311462e+307", "-0.053819086638921244", "528.7880017005596"),
    ("1.0", "1e-05", "177882.05490255845", "1.0078190683126127",
     "1.7976931348622772e+308", "-0.026664947289357283", "536.9913264325854"),
    ("4.0", "1e-05", "74261.76793835121", "4170308.655151462",
     "4.4942328371498237e+307", "-0.03894682088290919", "326.127272934953"),
    ("2.0", "1e-05", "27612.312586861164", "4205.658597206926",
     "8.988465674310363e+307", "-0.062338921202399", "105.44509085614939"),
    ("2.0", "1e-05", "544013.1229028498", "4.272865880693116e-05",
     "8.988465674296875e+307", "-0.13789173339993072", "22.903679279594126"),
]
for fields in STEPPING:
    start(*fields)
# A first point at I = -2^27 + 2^-26 whose ZModel, 4.5e-8 below it, is -2^27 - 2^-25: the next
# scan starts at a current the 1e-08 A step cannot advance and is refused after one step. The
# neighbouring Rsh put ZModel elsewhere (no point at the first voltage, or an ordinary run).
JPH_2_26 = 2.0**26 - 2.0**-27  # Istart = -(2^27 - 2^-26), the last current that advances
RSH = 0.2 / (2.0**26 + 2.0**-25 + 2.0**-27)  # Vj / Rsh = ZModel + Jph S at V = -0.2
for k in range(-8, 9):
    rsh = RSH
    for _ in range(abs(k)):
        rsh = math.nextafter(rsh, math.inf if k > 0 else -math.inf)
    start("1", repr(JPH_2_26), "0", repr(rsh), "1e-13", "1", "300")
for i in range(40):
    base = list(rng.choice(FORMERLY_SLOW[:14]))
    field = rng.randrange(7)
    value = float(base[field])
    base[field] = text(value * uniform(0.5, 2.0)) if value != 0 else text(uniform(0.5, 2))
    start(*base)

# --- Runs that end in an error: division by zero at FF, overflow at I0, exp overflow. ---------
family("errors")
ERRORS = [
    ("0.5", "0", "10", "50000", "1e-13", "1", "300"),          # Jph 0: Isc 0, FF divides by 0
    ("0.5", "-0", "10", "50000", "1e-13", "1", "300"),
    ("0.5", "0.01", "10", "50000", "0", "1", "300"),
    ("1e300", "0.01", "10", "50000", "1e300", "1", "300"),      # I0 = Jo S overflows
    ("1e200", "1e-300", "10", "50000", "1e200", "1", "300"),
    ("1.7976931348623157e308", "0", "0", "1", "2", "1", "300"),
    ("0.5", "0.01", "10", "50000", "1e-13", "1e-300", "300"),  # exp overflows at once
    ("0.5", "0.01", "10", "50000", "1e-13", "0.01", "1"),
    ("0.5", "0.01", "0", "50000", "1e-13", "1", "5e-324"),
    ("0.5", "0.01", "10", "50000", "1e-13", "5e-324", "300"),
]
for fields in ERRORS:
    start(*fields)
for i in range(40):
    kind = i % 4
    if kind == 0:  # no photocurrent
        fields = [text(log_uniform(0.01, 300)), rng.choice(["0", "-0"]),
                  text(log_uniform(1e-3, 20)), text(log_uniform(10, 1e6)),
                  text(log_uniform(1e-15, 1e-9)), text(uniform(1, 2)),
                  text(uniform(250, 350))]
    elif kind == 1:  # I0 beyond the double range
        a = log_uniform(1e150, 1e300)
        fields = [text(a), "0.01", "10", "50000", text(1.7e308 / a * uniform(1.5, 100)), "1", "300"]
    elif kind == 2:  # tiny n T: exp overflows in the first scan
        fields = ["0.5", "0.01", "10", "50000", "1e-13", text(log_uniform(1e-300, 1e-3)),
                  text(log_uniform(1e-3, 300))]
    else:  # a good run, then the error run carries its boxes
        start(text(log_uniform(0.1, 100)), text(uniform(0.01, 0.04)), text(log_uniform(0.01, 10)),
              text(log_uniform(1e3, 1e6)), text(log_uniform(1e-15, 1e-11)), text(uniform(1, 2)),
              "300")
        fields = [text(log_uniform(0.1, 100)), "0", "10", "50000", "1e-13", "1", "300"]
    start(*fields)
    if chance(0.2):
        clear()

# --- Figures at the edges of their rules. --------------------------------------------------------
family("figure edges")
# A single point, at V = -0.2 with I exactly 1e-4 (the first scan's start lies 1000 steps of the
# 1e-08 A step below 1e-4, and its model current 4.5e-8 above): Voc shows -0.2 only because its
# window includes 1e-4. After it the curve falls faster than the scan can follow.
start(*DEFAULTS)
start("1", "-4.500000000000259e-05", "0", "1e30", "-6.3666e-05", "3.868", "300")
# The last point within the Voc window at I exactly -1e-4 (V = 1.6e-16): the ZModel before it is
# -1e-4 - 100 steps of the scan, its own 4.98e-8 above -1e-4; the next point jumps to +2e-3.
start(*DEFAULTS)
start("1", "9.995502302947175e-05", "0", "1e30", "1.0455e-06", "0.0050876", "300")
# FF and efficiency in the thousands of trillions, where their 18-digit texts show every bit of
# the double: FF = Pmax / (|Isc| Voc) with Voc = 1.6e-16 carried from the run before (whose last
# point within the Voc window is the one at V = 1.6e-16), and the efficiency of an area of
# 1e-12 cm^2. A different order of the operations changes these in the last bit (the first two
# rows FF, the last two the efficiency; found among 20,000 such runs).
VOC_AT_ZERO = ("1", "5e-05", "0", "1e30", "1e-08", "0.003868", "300")
for fields in [
    ("1.0413142095181324e-12", "9114395665967.1973", "0.0052776841550424029",
     "43.965941217845319", "17.847999553054986", "1.0616539839419954", "300"),
    ("1.5720841652983238e-12", "6279646870128.0488", "0.0060043340504146838",
     "99.864379901236262", "15.162801490181391", "1.1661587094000501", "300"),
    ("1.1491585556042699e-12", "8029459692186.1846", "0.0082643922211875723",
     "106.41351042748214", "29.877315959751396", "1.1668986378008674", "300"),
    ("4.8035051819100621e-12", "2067338330333.6948", "0.0048622565524803901",
     "108.88649600536678", "4.2889283448776547", "1.0766488620267882", "300"),
]:
    start(*VOC_AT_ZERO)
    start(*fields)

print("\n".join(lines))
for name, count in counts.items():
    print("%5d  %s" % (count, name), file=sys.stderr)
print("%5d  STARTs in all, %d clears" % (sum(counts.values()), lines.count("clear")),
      file=sys.stderr)
