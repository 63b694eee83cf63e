#!/usr/bin/python3
"""The page of `contfrac serve` in headless Chromium, driven by WebDriver.

    page_test.py CONTFRAC [SERVER_COMMAND...]

starts `CONTFRAC serve --port 0` (or SERVER_COMMAND, which prints its URL first), types
questions, and checks the answers and pictures, a bad input's message, a link reloaded,
the Back button, the downloads, that no request leaves the origin and that the console
shows no error. A second server with a time limit of a second shows the limit's message.
Screenshots go to the working directory. Chromium and chromedriver are found on PATH or
through CHROMIUM and CHROMEDRIVER; exit status 77 (skipped) when they or selenium are
missing. The servers and the browser are ended whatever fails, a browser that cannot start
included.
"""
import contextlib
import json
import select
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse
import xml.etree.ElementTree as ElementTree
from fractions import Fraction

SKIP = 77
try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError as e:
    print(f'skipped: selenium is missing ({e}); run with Debian\'s /usr/bin/python3', file=sys.stderr)
    sys.exit(SKIP)

CONTFRAC = sys.argv[1]
# Every wait is for an event; a deadline this long only turns a hang into a failure, even for
# a hundred thousand answers drawn on two busy cores under the sanitizers.
PATIENCE = 300
# A time limit no question of the run comes near on any machine, and one of a second for
# SLOW, whose √N has a period near 10^17: it runs for years, a limit of a second ends it.
SERVER = sys.argv[2:] or [CONTFRAC, 'serve', '--port', '0', '--time-limit', '600']
LIMITED = [CONTFRAC, 'serve', '--port', '0', '--time-limit', '1']
SLOW = '1000000000000000000000000000000007'
# STUCK is 2^-10^7 / 3 written so that no exact rule finds it: its a0 = 0 is certain from a
# ball of 64 bits, in a tenth of a second; its a1 = 3·2^10^7, a last term, never is, and the
# balls double up to 1.6·10^8 bits, minutes of work on any machine. TEN_SECONDS stops it with
# a hundred times the time its first term takes.
STUCK = '(1/3+sin(pi))*exp(-10^7*log(2))'
TEN_SECONDS = [CONTFRAC, 'serve', '--port', '0', '--time-limit', '10']
CHROMIUM = os.environ.get('CHROMIUM') or shutil.which('chromium') or shutil.which('chromium-browser')
DRIVER = os.environ.get('CHROMEDRIVER') or shutil.which('chromedriver')
if not CHROMIUM or not DRIVER or not os.path.exists(CHROMIUM):
    print('skipped: chromium or chromedriver is missing', file=sys.stderr)
    sys.exit(SKIP)

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f'FAIL: {what}', file=sys.stderr)
    return condition


def command(*args):
    """What the command itself answers: its JSON lines, or its message after 'contfrac: '."""
    run = subprocess.run([CONTFRAC, *args], capture_output=True, text=True, timeout=2 * PATIENCE)
    if run.returncode == 2:
        return run.stderr.splitlines()[0].removeprefix('contfrac: ')
    return [json.loads(line) for line in run.stdout.splitlines()]


def end_server(server):
    server.terminate()
    try:
        server.wait(timeout=PATIENCE)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()
    server.stdout.close()


def start_server(stack, line):
    """The server of the command line, ended with the stack; its URL."""
    server = subprocess.Popen(line, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    stack.callback(end_server, server)
    ready, _, _ = select.select([server.stdout], [], [], PATIENCE)
    url = server.stdout.readline().strip() if ready else ''
    if not url.startswith('http://127.0.0.1:'):
        sys.exit(f'the server printed {url!r} where its URL was expected')
    servers[url] = server
    return url


servers = {}


def children_of(pid):
    """The processes whose parent is pid: a server's computations."""
    found = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat', encoding='latin-1') as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def start_browser(stack, downloads):
    options = Options()
    options.binary_location = CHROMIUM
    for flag in ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 f'--user-data-dir={stack.enter_context(tempfile.TemporaryDirectory(prefix="page_test_profile_"))}',
                 '--window-size=1280,900']:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    service = Service(DRIVER)
    # chromedriver ended even when the browser it starts does not come up.
    stack.callback(service.stop)
    driver = webdriver.Chrome(service=service, options=options)
    stack.callback(driver.quit)
    driver.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': downloads})
    return driver


driver = wait = base_url = ten_seconds = None
console = []


def pi_fraction(digits=120):
    """pi within 10^-digits, by Machin's formula in integers: 16 atan(1/5) - 4 atan(1/239)."""
    scale = 10 ** (digits + 10)

    def atan_inverse(n):
        total, term, k = 0, scale // n, 0
        while term:
            total += term // (2 * k + 1) * (-1) ** k
            term //= n * n
            k += 1
        return total
    return Fraction(16 * atan_inverse(5) - 4 * atan_inverse(239), scale)


def e_fraction(terms=80):
    """e within 1/80!, by its series."""
    total, term = Fraction(0), Fraction(1)
    for k in range(terms):
        total += term
        term /= k + 1
    return total


def error_holds(shown, truth):
    """Whether '1.987e-14' gives only digits that truth has: m·10^E ≤ truth < (m + one in its
    last place)·10^E, the digits cut, not rounded."""
    if not re.fullmatch(r'\d(\.\d+)?e-?\d+', shown):
        return False  # a bound, or no number: not the digits of the error
    mantissa, exponent = shown.split('e')
    places = len(mantissa.split('.')[1]) if '.' in mantissa else 0
    low = Fraction(mantissa) * Fraction(10) ** int(exponent)
    return low <= truth < low + Fraction(1, 10 ** places) * Fraction(10) ** int(exponent)


def side_of(p, q, x):
    """'below', 'equal' or 'above': p/q against x, a Fraction or (P, B, D, Q) for
    (P + B sqrt D)/Q with Q > 0 and D no square, compared in integers alone."""
    if q < 0:
        p, q = -p, -q
    if isinstance(x, Fraction):
        sign = (Fraction(p, q) > x) - (Fraction(p, q) < x)
    else:
        # p/q - (P + B sqrt D)/Q has the sign of u - v sqrt D, u = pQ - Pq, v = Bq.
        P, B, D, Q = x
        u, v = p * Q - P * q, B * q
        if u >= 0 >= v or u <= 0 <= v:
            sign = (u > 0 or v < 0) - (u < 0 or v > 0)
        else:
            squares = u * u - v * v * D
            sign = (squares > 0) - (squares < 0) if u > 0 else (squares < 0) - (squares > 0)
    return {-1: 'below', 0: 'equal', 1: 'above'}[sign]


def table_rows(caption):
    """The cells' text of the rows of the table with that caption."""
    return driver.execute_script("""
        const t = [...document.querySelectorAll('table')].find((t) => t.caption && t.caption.textContent === arguments[0]);
        return t ? [...t.tBodies[0].rows].map((r) => [...r.cells].map((c) => c.textContent)) : [];""", caption)


def asked(path):
    """The operands of the page's requests to path since its resource timings were cleared."""
    names = driver.execute_script("return performance.getEntriesByType('resource').map((e) => e.name)")
    return [urllib.parse.parse_qs(urllib.parse.urlsplit(n).query).get('arg', [None])[0]
            for n in names if urllib.parse.urlsplit(n).path == path]


def load(url):
    """Opens the page with no question: ready once the input has the focus."""
    driver.get(url)
    wait.until(lambda d: d.execute_script('return document.activeElement && document.activeElement.id') == 'q')


def text(selector):
    return ' '.join(e.text for e in driver.find_elements(By.CSS_SELECTOR, selector))


def settle():
    """Waits until the answer in progress has been given (or refused)."""
    wait.until(lambda d: d.execute_script(
        "const s = document.getElementById('status').textContent, e = document.getElementById('q-error').textContent;"
        "return (s.startsWith('Answered') || s.startsWith('Stopped') || e !== '') && !document.querySelector('#pictures p.note');"))


def ask(kind, question, **options):
    Select(driver.find_element(By.ID, 'kind')).select_by_value(kind)
    for name, value in options.items():
        box = driver.find_element(By.ID, name)
        box.clear()
        box.send_keys(str(value))
    box = driver.find_element(By.ID, 'q')
    box.clear()
    box.send_keys(question, Keys.ENTER)
    settle()


def choose_cf(kind):
    """Chooses the kind of continued fraction, which answers the question at once."""
    before = driver.current_url
    Select(driver.find_element(By.ID, 'cf')).select_by_value(kind)
    wait.until(lambda d: d.current_url != before)
    settle()


def drawn(picture):
    """The number of shapes in a picture's SVG, or the inked pixels of its canvas."""
    return driver.execute_script("""
        const box = document.getElementById(arguments[0]);
        if (!box) return 0;
        const svg = box.querySelector('svg');
        if (svg) return svg.querySelectorAll('line, circle, rect, polyline, polygon, text').length;
        const c = box.querySelector('canvas');
        if (!c || !c.width) return 0;
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let inked = 0;
        for (let i = 3; i < d.length; i += 4) if (d[i] > 0) inked++;
        return inked;""", picture)


def shot(name, width=1280):
    driver.set_window_size(width, 900)
    height = driver.execute_script('return document.documentElement.scrollHeight')
    driver.set_window_size(width, min(height + 120, 8000))
    driver.execute_async_script('requestAnimationFrame(() => requestAnimationFrame(arguments[0]))')
    driver.save_screenshot(name)
    driver.set_window_size(1280, 900)


# The sizes the page is read at: a laptop; a projector of 1024×768 at a zoom of 150 %, whose
# layout viewport is 1024/1.5 × 768/1.5 CSS px at 1.5 device pixels to the px, as the browser's
# own zoom makes it (media queries, wrapping and the canvases' pixel density all see that);
# and a phone 375 px wide.
SIZES = [('1280', 1280, 900, 1), ('projector', 683, 512, 1.5), ('375', 375, 812, 1)]


def viewport(width, height, scale):
    driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                           {'width': width, 'height': height, 'deviceScaleFactor': scale, 'mobile': False})


def emulated_shot(name, width, height, scale):
    """A screenshot of the whole page at an emulated size, which is then restored."""
    full = driver.execute_script('return document.documentElement.scrollHeight')
    viewport(width, min(full, 8000), scale)
    driver.execute_async_script('requestAnimationFrame(() => requestAnimationFrame(arguments[0]))')
    driver.save_screenshot(name)
    viewport(width, height, scale)


# What sticks out at the present size, and how many tables scroll inside their boxes: a table
# box outside the viewport, a table wider than its box without scrolling, a shade at its edge
# and a cue that names each column beyond it; a picture outside the viewport or cut by its
# frame, an SVG without a viewBox, a canvas whose pixels are not its size on the screen (a
# chart not redrawn when its box was resized).
LAYOUT = """
    const vw = document.documentElement.clientWidth, faults = [];
    let scrolled = 0;
    const outside = (r) => r.left < -0.5 || r.right > vw + 0.5;
    const page = document.documentElement.scrollWidth;
    if (page > vw) faults.push(`the page scrolls sideways: ${page} px in ${vw}`);
    for (const wrap of document.querySelectorAll('.table-wrap')) {
      const name = wrap.getAttribute('aria-label'), r = wrap.getBoundingClientRect();
      if (outside(r)) faults.push(`${name}: its box runs over ${Math.round(r.left)} … ${Math.round(r.right)}, the viewport 0 … ${vw}`);
      if (wrap.scrollWidth <= wrap.clientWidth + 1) continue;
      scrolled++;
      const cue = wrap.closest('.table-box') && wrap.closest('.table-box').querySelector('.scroll-cue');
      if (!['auto', 'scroll'].includes(getComputedStyle(wrap).overflowX)) faults.push(`${name}: wider than its box, which does not scroll`);
      if (!wrap.parentElement.matches('.more-left, .more-right')) faults.push(`${name}: scrolls with no shade at its edge`);
      // The columns in part or whole beyond the box's inside (a scroll bar hides what it covers).
      const left = r.left + wrap.clientLeft, right = left + wrap.clientWidth;
      const cut = [...wrap.querySelectorAll('thead th')].filter((th) => {
        const t = th.getBoundingClientRect();
        return t.right > right + 1 || t.left < left - 1;
      });
      const shown = cue && !cue.hidden && cue.offsetParent;
      if (cut.length && !shown) faults.push(`${name}: scrolls with no cue`);
      else if (!cut.length && shown) faults.push(`${name}: a cue with every column in view: ${cue.textContent}`);
      for (const th of cut) if (shown && !cue.textContent.includes(th.textContent))
        faults.push(`${name}: the column ${th.textContent} is beyond the edge, and the cue says ${cue.textContent}`);
    }
    for (const picture of document.querySelectorAll('#pictures figure')) {
      for (const drawing of picture.querySelectorAll('svg, canvas')) {
        const r = drawing.getBoundingClientRect(), frame = drawing.parentElement;
        if (outside(r)) faults.push(`${picture.id}: drawn over ${Math.round(r.left)} … ${Math.round(r.right)}, the viewport 0 … ${vw}`);
        if (frame.scrollWidth > frame.clientWidth + 1) faults.push(`${picture.id}: cut by its frame, ${frame.scrollWidth} px in ${frame.clientWidth}`);
        if (drawing.tagName === 'svg' && !drawing.getAttribute('viewBox')) faults.push(`${picture.id}: an SVG without a viewBox`);
        if (drawing.tagName === 'CANVAS' && Math.abs(drawing.width - r.width * devicePixelRatio) > 2)
          faults.push(`${picture.id}: a canvas of ${drawing.width} pixels shown ${Math.round(r.width)} px wide at ${devicePixelRatio} pixels to the px`);
      }
    }
    return [faults, scrolled];"""


def layouts():
    """Each answer at each size, the size changed under the page as a window or a zoom would:
    nothing sticks out, and a table too wide scrolls in its own box with its cue."""
    scrolled = {}
    try:
        for name, question in [('sqrt991', '?kind=sqrt&q=991'), ('pell-1000000000039', '?kind=sqrt&q=1000000000039'),
                               ('pi', '?kind=number&q=pi&terms=30'), ('periods', '?kind=sqrt&q=2..1000')]:
            viewport(*SIZES[0][1:])
            driver.get(base_url + question)
            settle()
            for size, width, height, scale in SIZES:
                viewport(width, height, scale)
                found = [[], 0]

                def measured(d):
                    found[:] = d.execute_script(LAYOUT)
                    return not found[0]
                try:
                    # The charts and the cues follow a resize a frame or two later.
                    WebDriverWait(driver, 30).until(measured)
                except TimeoutException:
                    pass
                for fault in found[0]:
                    check(False, f'{name} at {size}: {fault}')
                scrolled[name, size] = found[1]
                emulated_shot(f'p3-{size}-{name}.png', width, height, scale)
            keep_console()
    finally:
        driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
    # Both ways are taken: at 1280 px the tables of √991 fit; at 375 px some of them scroll.
    check(scrolled['sqrt991', '1280'] == 0, f"sqrt 991 at 1280 px: every table fits, not {scrolled['sqrt991', '1280']} scrolling")
    check(scrolled['sqrt991', '375'] > 0, 'sqrt 991 at 375 px: a table scrolls in its box')


seen = set()


def downloaded(downloads, name):
    """The bytes of the next file downloaded, once whole, if it has that name; else None."""
    def arrived(_):
        files = [f for f in os.listdir(downloads) if f not in seen and not f.endswith('.crdownload')]
        return files if files and all(os.path.getsize(os.path.join(downloads, f)) > 0 for f in files) else False
    try:
        files = WebDriverWait(driver, PATIENCE).until(arrived)
    except TimeoutException:
        check(False, f'{name} downloaded')
        return None
    seen.update(files)
    if not check(files == [name], f'downloaded as {name}, not {files}'):
        return None
    with open(os.path.join(downloads, name), 'rb') as f:
        return f.read()


def cell_button(caption, row, column, label):
    """The button of that label in a cell of the table with that caption."""
    return driver.execute_script("""
        const t = [...document.querySelectorAll('table')].find((t) => t.caption && t.caption.textContent === arguments[0]);
        const cell = t && t.tBodies[0].rows[arguments[1]] && t.tBodies[0].rows[arguments[1]].cells[arguments[2]];
        return cell ? [...cell.querySelectorAll('button')].find((b) => b.textContent === arguments[3]) : null;""",
        caption, row, column, label)


def big_solutions(downloads):
    """A Pell solution of 274 428 digits shown by its ends, counted, copied and downloaded; the
    +1 and -1 tables downloaded under names of their own; the pictures of such a √N drawn."""
    n = '1000000000039'
    x = command('pell', n, '--json')[0]['solutions'][0]['x']
    ask('sqrt', n)
    page = driver.execute_script('return document.getElementById("answers").innerText')
    for words in [x[:16], x[-16:], '274,428 digits', '= −1 has no solution',
                  f'R = ln(x + y√{n}) = 631893.23']:
        check(words in page, f'sqrt {n}: says {words!r}')
    check(x[1000:1100] not in driver.execute_script('return document.documentElement.outerHTML'), f'sqrt {n}: x kept out of the DOM')
    caption = f'solutions of x² − {n}·y² = 1'
    save = cell_button(caption, 0, 1, 'download')
    if check(save, f'sqrt {n}: a download button for x'):
        save.click()
        check((downloaded(downloads, f'pell-{n}-x-plus1.txt') or b'').decode().strip() == x, f'pell-{n}-x-plus1.txt holds x')
    copy = cell_button(caption, 0, 1, 'copy')
    if check(copy, f'sqrt {n}: a copy button for x'):
        driver.execute_cdp_cmd('Browser.grantPermissions', {'origin': base_url.rstrip('/'),
                               'permissions': ['clipboardReadWrite', 'clipboardSanitizedWrite']})
        copy.click()
        wait.until(lambda d: copy.text != 'copy')
        copied = driver.execute_async_script('navigator.clipboard.readText().then(arguments[0], (e) => arguments[0](String(e)))')
        check(copied == x, f'sqrt {n}: copy gives x, not {copied[:40]!r}')
    # Klein's window runs on to c2 at q = 974 359, and says why its integer points are left out;
    # the geometric mean, from a1 = 51 282 down to near K0, on a log axis that holds both.
    labels = driver.execute_script("return [...document.querySelectorAll('#picture-lattice svg text')].map((t) => t.textContent)")
    check({'c0', 'c1', 'c2'} <= set(labels) and any('too dense to draw' in t for t in labels),
          f'sqrt {n}: Klein\'s window holds c0, c1, c2 and says why no integer point is drawn: {labels}')
    scale = driver.execute_script("""
        const chart = Chart.getChart(document.querySelector('#picture-khinchin canvas')), y = chart.scales.y;
        return [y.type, y.min, y.max, chart.data.datasets[0].data[0].y];""")
    check(scale[0] == 'logarithmic' and scale[1] <= 2.68 and scale[2] >= scale[3] > 50000,
          f'sqrt {n}: the geometric mean on a log axis holding K0 and a1: {scale}')
    # An odd period over 10^5 terms: R is that of the unit of norm -1, half ln(x + y√n).
    odd = '1000000000009'
    regulator = command('pell', odd, '--regulator', '--json')[0]['regulator']
    ask('sqrt', odd)
    page = driver.execute_script('return document.getElementById("answers").innerText')
    check(f'R = ln ε = {regulator}, ε the unit of norm −1' in page and f'ln(x + y√{odd}) = 2R' in page,
          f'sqrt {odd}: R named as the norm -1 unit\'s: {page[:600]!r}')
    # √1000133 has an odd period: its +1 and -1 solutions download apart.
    n = '1000133'
    line = command('pell', n, '--negative', '--json')[0]
    ask('sqrt', n)
    for caption, sign, want in [(f'solutions of x² − {n}·y² = 1', 'plus1', line['solutions'][0]),
                                (f'solutions of x² − {n}·y² = −1', 'minus1', line['negative'][0])]:
        for column, letter in [(1, 'x'), (2, 'y')]:
            save = cell_button(caption, 0, column, 'download')
            if check(save, f'sqrt {n}: a download button for {letter} of {sign}'):
                save.click()
                name = f'pell-{n}-{letter}-{sign}.txt'
                check((downloaded(downloads, name) or b'').decode().strip() == want[letter], f'{name} holds {letter}')
    keep_console()


def captioned_pictures(downloads):
    """A downloaded picture is named after its question and carries its title and caption."""
    ask('sqrt', '991')
    title, caption = driver.execute_script("""
        const box = document.getElementById('picture-lattice'), cap = box.querySelector('figcaption');
        return [cap.querySelector('strong').textContent, cap.textContent];""")
    driver.find_element(By.CSS_SELECTOR, '#picture-lattice button[aria-label^="SVG "]').click()
    svg = downloaded(downloads, 'sqrt991-klein.svg')
    if svg:
        root = ElementTree.fromstring(svg)
        ns = '{http://www.w3.org/2000/svg}'
        words = ' '.join(t.text or '' for t in root.iter(f'{ns}text'))
        check(root.findtext(f'{ns}title') == "Klein's polygons" and
              ' '.join(root.findtext(f'{ns}desc', '').split()) == ' '.join(caption[len(title):].split()),
              f'sqrt991-klein.svg: its <title> and <desc> are the title and caption shown')
        check(' '.join(caption.split()[3:12]) in words, 'sqrt991-klein.svg: the caption drawn in it')
    driver.find_element(By.CSS_SELECTOR, '#picture-lattice button[aria-label^="PNG "]').click()
    check((downloaded(downloads, 'sqrt991-klein.png') or b'')[:4] == b'\x89PNG', 'sqrt991-klein.png is PNG')
    # The chart's PNG is its canvas with the caption under it: taller than the canvas.
    height = driver.execute_script("return document.querySelector('#picture-periods canvas').height")
    driver.find_element(By.CSS_SELECTOR, '#picture-periods button[aria-label^="PNG "]').click()
    png = downloaded(downloads, 'sqrt2-1000-periods.png') or b''
    check(png[:4] == b'\x89PNG' and int.from_bytes(png[20:24], 'big') > height + 20,
          f'sqrt2-1000-periods.png holds the chart of {height} pixels and its caption under it')
    keep_console()


TOPOGRAPH = """
    const svg = document.querySelector('#picture-topograph svg');
    if (!svg) return null;
    const at = (e, name) => e.getAttribute(name);
    const r = svg.getBoundingClientRect();
    return {
      labels: [...svg.querySelectorAll('text[data-x]')].map((t) => [t.dataset.region, t.dataset.x, t.dataset.y, t.textContent, +at(t, 'y')]),
      values: [...svg.querySelectorAll('text[data-f]')].map((t) => [t.dataset.region, t.textContent]),
      river: [...svg.querySelectorAll('line[data-up]')].map((l) => [l.dataset.up, l.dataset.down, +at(l, 'y1')]),
      pell: [...svg.querySelectorAll('rect[data-pell]')].map((e) => [e.dataset.x, e.dataset.y, e.dataset.pell, at(e, 'stroke')]),
      gaps: [...svg.querySelectorAll('text[data-gap]')].map((t) => +t.dataset.gap),
      fits: !!at(svg, 'viewBox') && r.left >= -0.5 && r.right <= document.documentElement.clientWidth + 0.5,
      caption: document.querySelector('#picture-topograph figcaption').textContent};"""


def topographs(downloads):
    """Conway's topograph of x^2 - N y^2 along one period of the river, read from its SVG: every
    region a primitive vector whose value shown is x^2 - N y^2 worked out here, f > 0 above the
    river and f < 0 below, each river edge between two regions that form a basis of Z^2, one
    column an edge over the whole period (two when T is odd), and the regions of f = 1, and of
    f = -1 for an odd period, marked with the solutions the command gives; a river longer than
    60 terms (sqrt 421: T = 37, odd, so 74) drawn over its first 60, and said so."""
    from math import gcd
    try:
        for width in (1280, 375):
            driver.set_window_size(width, 900)
            for n in (7, 13, 421, 991):
                ask('sqrt', str(n))
                got = driver.execute_script(TOPOGRAPH)
                name = f'topograph of sqrt {n} at {width} px'
                if not check(got, f'{name}: drawn'):
                    continue
                check(got['fits'], f'{name}: an SVG with a viewBox inside the page')
                terms = command('sqrt', str(n), '--json')[0]
                T, a0 = terms['period'], terms['root']
                K = 2 * T if T % 2 else T
                drawn_terms = min(K, 60)
                f = {}
                for region, x, y, shown, _ in got['labels']:
                    x, y = int(x), int(y)
                    f[region] = x * x - n * y * y
                    check(gcd(x, y) == 1, f'{name}: ({x}, {y}) is primitive')
                    full = f'({x}, {y})'
                    check(shown == full if len(str(x)) <= 12 else shown.startswith(f'({str(x)[:5]}'), f'{name}: ({x}, {y}) shown as {shown!r}')
                for region, shown in got['values']:
                    value = shown.replace('−', '-')
                    check(region in f and re.fullmatch(r'-?\d+', value) and int(value) == f[region],
                          f'{name}: region {region} shows f = {shown}, x² − {n}·y² = {f.get(region)}')
                rivers = sorted({y for _, _, y in got['river']})
                for region, x, y, _, ty in got['labels']:
                    river = min(rivers, key=lambda r: abs(r - ty))
                    check((ty < river) == (f[region] > 0), f'{name}: ({x}, {y}) of f = {f[region]} on its side of the river')
                check(any(v > 0 for v in f.values()) and any(v < 0 for v in f.values()), f'{name}: both signs drawn')
                coords = {region: (int(x), int(y)) for region, x, y, _, _ in got['labels']}
                for up, down, _ in got['river']:
                    if up in coords and down in coords:
                        (x1, y1), (x2, y2) = coords[up], coords[down]
                        check(f[up] > 0 > f[down] and abs(x1 * y2 - x2 * y1) == 1,
                              f'{name}: the river edge between {coords[up]} and {coords[down]}')
                # An edge a term's unit: a0 + 1 edges across (1, 0), then a_k more across each
                # convergent; a gap of m semiconvergents stands for m edges in one.
                edges = a0 + 1 + sum(terms['terms'][i % T] for i in range(drawn_terms))
                drawn_edges = len(got['river']) + sum(m - 1 for m in got['gaps'])
                check(drawn_edges == edges, f'{name}: {drawn_edges} river edges, over the period {edges}')
                pell = command('pell', str(n), '--negative', '--json')[0]
                want = {(1, 0, 1)}
                if K <= 60:
                    want.add((int(pell['solutions'][0]['x']), int(pell['solutions'][0]['y']), 1))
                if T % 2 and T <= 60:
                    want.add((int(pell['negative'][0]['x']), int(pell['negative'][0]['y']), -1))
                marked = {(int(x), int(y), int(v)) for x, y, v, _ in got['pell']}
                check(marked == want, f'{name}: the regions of f = ±1 marked, {sorted(marked)}, not {sorted(want)}')
                check(all(v == x * x - n * y * y for x, y, v in marked), f'{name}: each mark on a region of its value')
                check(('only the first 60 terms are drawn' in got['caption']) == (K > 60),
                      f'{name}: the caption says whether the river is drawn only in part: {got["caption"]!r}')
                check(f'T = {T}' in got['caption'] and ('odd' in got['caption']) == bool(T % 2),
                      f'{name}: the caption says T = {T}{" is odd" if T % 2 else ""}: {got["caption"]!r}')
                if n == 991:
                    check(30 - 6 in got['gaps'], f'{name}: the run of 30 semiconvergents across (1, 0) shown by its ends')
                # The window as tall as the page, so that the whole picture is in the shot.
                driver.set_window_size(width, min(driver.execute_script('return document.documentElement.scrollHeight') + 120, 8000))
                driver.find_element(By.ID, 'picture-topograph').screenshot(f'page_topograph_sqrt{n}_{width}.png')
                driver.set_window_size(width, 900)
        driver.set_window_size(1280, 900)
        button = driver.find_elements(By.CSS_SELECTOR, '#picture-topograph button[aria-label^="SVG "]')
        svg = check(button, 'sqrt 991: the topograph\'s SVG download') and (button[0].click() or downloaded(downloads, 'sqrt991-topograph.svg'))
        if svg:
            root = ElementTree.fromstring(svg)
            check(root.findtext('{http://www.w3.org/2000/svg}title') == "Conway's topograph", 'sqrt991-topograph.svg: its title')
    finally:
        driver.set_window_size(1280, 900)
    keep_console()


def topographs_left_out():
    """Where Conway's topograph is not drawn, one line in its place says why: a square N, a
    kind other than regular, a period longer than the working shown, or than any shown."""
    for question, why in [('?kind=sqrt&q=49', '49 is a square'),
                          ('?kind=sqrt&q=7&cf=nearest', 'choose regular to see it'),
                          ('?kind=sqrt&q=9999991', 'the period has T = 8,096 terms'),
                          ('?kind=sqrt&q=1000000000039', 'the period has T = 532,572 terms')]:
        driver.get(base_url + question)
        settle()
        got = driver.execute_script("""
            const box = document.getElementById('picture-topograph');
            return box && [box.innerText, box.querySelectorAll('svg, canvas').length,
                           Math.round(box.getBoundingClientRect().height / parseFloat(getComputedStyle(box).lineHeight || 20))];""")
        check(got and got[0].startswith("Conway's topograph is not drawn: ") and why in got[0] and got[1] == 0 and
              '\n' not in got[0].strip(), f'{question}: the topograph\'s place says why it is not drawn: {got}')
    shot('page_topograph_left_out.png')
    keep_console()


def range_table(downloads):
    """The periods of a range in a table and a CSV, as the command gives them."""
    ask('sqrt', '2..1000')
    lines = command('sqrt', '2..1000', '--json')
    rows = table_rows('periods of √N for N = 2 … 1000')
    check([r[:3] for r in rows] == [[str(l['n']), str(l['root']), str(l['period'])] for l in lines],
          f'sqrt 2..1000: a row of N, its root and T for each N, as the command: {rows[:2]}')
    check(rows and rows[5][3] == '(1, 1, 1, 4)' and rows[2][3] == 'a square', f'sqrt 2..1000: the periods of √7 and √4: {rows[:6]}')
    button = driver.find_elements(By.CSS_SELECTOR, '#answers button[aria-label^="CSV of the periods"]')
    if not check(button, 'sqrt 2..1000: a CSV button beside the table'):
        return
    button[0].click()
    csv = (downloaded(downloads, 'sqrt2-1000-periods.csv') or b'').decode().splitlines()
    check(csv[1:] == [f"{l['n']},{l['root']},{l['period']},{' '.join(map(str, l['terms']))}" for l in lines] and csv[0].startswith('N,'),
          f'sqrt2-1000-periods.csv: a line for each N, as the command: {csv[:3]}')
    keep_console()


def select_by_keys():
    """The arrow keys step through the Question select, which keeps the focus."""
    load(base_url)
    driver.execute_script("document.getElementById('kind').focus()")
    kind = driver.find_element(By.ID, 'kind')
    for _ in range(3):
        driver.switch_to.active_element.send_keys(Keys.ARROW_DOWN)
    check(kind.get_attribute('value') == 'approx' and
          driver.execute_script('return document.activeElement.id') == 'kind',
          f"three arrows down reach best approximations with the focus on the select: {kind.get_attribute('value')}, "
          f"focus on {driver.execute_script('return document.activeElement.id')}")
    driver.switch_to.active_element.send_keys(Keys.ARROW_UP)
    check(kind.get_attribute('value') == 'equation' and driver.find_element(By.ID, 'q-label').text == 'N, k',
          'an arrow up steps back to x² − N·y² = k, its label shown')


def keep_console():
    console.extend(driver.get_log('browser'))


def clipboard_after(button):
    """The clipboard's text once the button has been clicked and says 'copied'."""
    driver.execute_cdp_cmd('Browser.grantPermissions', {'origin': base_url.rstrip('/'),
                           'permissions': ['clipboardReadWrite', 'clipboardSanitizedWrite']})
    # A button clicked before says 'copied' for a moment: its label back first, and the
    # clipboard emptied and waited on, so that the label and the text read are this click's.
    try:
        wait.until(lambda d: button.text not in ('copied', 'copy refused'))
    except TimeoutException:
        return ''
    driver.execute_async_script("navigator.clipboard.writeText('').then(() => arguments[0](), () => arguments[0]())")
    button.click()
    try:
        wait.until(lambda d: button.text in ('copied', 'copy refused'))
    except TimeoutException:
        return ''
    return driver.execute_async_script('navigator.clipboard.readText().then(arguments[0], (e) => arguments[0](String(e)))')


def tool(caption, label):
    """The copy or download button of that label beside the table with that caption."""
    return driver.execute_script("""
        const t = [...document.querySelectorAll('table')].find((t) => t.caption && t.caption.textContent === arguments[0]);
        const box = t && t.closest('.table-box');
        return box ? [...box.querySelectorAll('.table-tools button')].find((b) => b.textContent === arguments[1]) : null;""",
        caption, label)


def tex_fault(tex):
    """KaTeX's message for LaTeX it cannot read, or '' when it reads it."""
    return driver.execute_script(
        "try { katex.renderToString(arguments[0], { displayMode: true, throwOnError: true }); return ''; } catch (e) { return String(e.message); }", tex)


def unit_powers(downloads):
    """The powers of the fundamental unit written out from pell --steps: the formula, the
    recurrence for N, each power and the equation it solves; their LaTeX and CSV copies, every
    number whole in them."""
    for n, odd in [('13', True), ('7', False), ('1000133', True)]:
        want = command('pell', n, '--steps', '--solutions', '6', '--json')[0]
        driver.execute_script('performance.clearResourceTimings()')
        ask('sqrt', n)
        caption = f'powers of the fundamental unit of ℤ[√{n}]'
        rows = table_rows(caption)
        check(len(rows) == len(want['powers']), f'sqrt {n}: {len(want["powers"])} powers listed, not {len(rows)}')
        for row, power in zip(rows, want['powers']):
            solves = f'x² − {n}·y² = {"−1" if power["norm"] < 0 else "1"}'
            check(row[0] == str(power['n']) and row[3] == solves and (len(str(power['x'])) > 60 or row[1] == str(power['x'])),
                  f'sqrt {n}: power {power["n"]} is {power["x"]}, solving {solves}: {row}')
        page = driver.execute_script('return document.getElementById("answers").innerText')
        words = ['its odd powers ε, ε³, ε⁵, … are the solutions of −1'] if odd else ['ε is the fundamental solution of x² − 7·y² = 1']
        for w in words + ['The fundamental unit is ε = x₁ + y₁√' + n]:
            check(w in page, f'sqrt {n}: says {w!r}')
        x1, y1 = str(want['unit']['x']), str(want['unit']['y'])
        # The formula's copy: the unit and the recurrence in full, where the page shows the ends.
        copies = driver.find_elements(By.CSS_SELECTOR, '.powers button.copy-tex')
        if check(len(copies) == 2, f'sqrt {n}: a LaTeX button beside both formulas'):
            tex = clipboard_after(copies[0])
            check(f'({x1} + {y1}\\sqrt{{{n}}})^n = x_n + y_n\\sqrt{{{n}}}' in tex, f'sqrt {n}: the formula copied whole: {tex[:120]!r}')
            tex = clipboard_after(copies[1])
            check(f'x_{{n+1}} &= {x1}\\,x_n + {n}\\cdot {y1}\\,y_n' in tex and f'2\\cdot {x1}\\,x_n {"+" if odd else "-"} x_{{n-1}}' in tex,
                  f'sqrt {n}: the recurrence copied whole: {tex[:160]!r}')
        button = tool(caption, 'LaTeX')
        if check(button, f'sqrt {n}: a LaTeX button beside the powers'):
            tex = clipboard_after(button)
            check(tex.startswith('\\begin{array}{rrrr}') and tex.rstrip().endswith('\\end{array}') and '\\hline' in tex
                  and all(f'{p["n"]} & {p["x"]} & {p["y"]} & x^{{2}} - {n} \\cdot y^{{2}} = {-1 if p["norm"] < 0 else 1} \\\\' in tex for p in want['powers']),
                  f'sqrt {n}: the powers as a LaTeX array, whole: {tex[:200]!r}')
            check(not tex_fault(tex), f'sqrt {n}: the powers\' LaTeX reads: {tex_fault(tex)}')
        # Every table's LaTeX and every formula's is LaTeX that reads.
        for button in driver.find_elements(By.CSS_SELECTOR, '.table-tools button:first-child, button.copy-tex'):
            tex = clipboard_after(button)
            check(tex and not tex_fault(tex), f'sqrt {n}: {button.get_attribute("aria-label")} reads: {tex_fault(tex)} in {tex[:80]!r}')
        button = tool(caption, 'CSV')
        if check(button, f'sqrt {n}: a CSV button beside the powers'):
            csv = clipboard_after(button).splitlines()
            check(csv[:1] == ['n,xₙ,yₙ,solves'] and csv[1:] == [f'{p["n"]},{p["x"]},{p["y"]},x² − {n}·y² = {"−1" if p["norm"] < 0 else "1"}' for p in want['powers']],
                  f'sqrt {n}: the powers as CSV, whole: {csv[:3]}')
    # The command was asked for them, and the solutions' table downloads as a CSV file, named.
    check('1000133' in asked('/api/pell'), 'the powers asked of the command')
    button = tool(f'solutions of x² − {n}·y² = −1', 'CSV file')
    if check(button, f'sqrt {n}: a CSV file button beside the -1 solutions'):
        button.click()
        negative = command('pell', n, '--negative', '--json')[0]['negative']
        got = (downloaded(downloads, f'pell-{n}-minus1.csv') or b'').decode().splitlines()
        check(got[1:2] == [f'1,{negative[0]["x"]},{negative[0]["y"]},-1 ✓'], f'the CSV of the -1 solutions holds them whole: {got[:2]}')
    shot('page_powers_1000133.png')
    ask('sqrt', '13')
    shot('page_powers_13.png')


CHOSEN = """
    const out = {};
    for (const [name, where] of [['convergents', 'table'], ['best', 'table'], ['steps', 'table'], ['euclid', 'table'], ['number-line', '#picture-number-line svg'],
                                 ['lattice', '#picture-lattice svg'], ['error', '#picture-error svg']]) {
      let scope = document.querySelector(where);
      if (where === 'table') {
        const caption = {convergents: 'the convergents pₖ/qₖ', best: 'best approximations', steps: 'one period of √13, step by step',
                         euclid: "Euclid's divisions of 1393/985"}[name];
        scope = [...document.querySelectorAll('table')].find((t) => t.caption && t.caption.textContent === caption);
      }
      if (scope) out[name] = [...new Set([...scope.querySelectorAll('.chosen')].map((e) => e.dataset.k))];
    }
    return out;"""


def chosen_everywhere(what, k, views):
    """The convergent k, and it alone, marked in each view named."""
    marks = driver.execute_script(CHOSEN)
    for view in views:
        check(marks.get(view) == [str(k)], f'{what}: c{k} marked in {view}, not {marks.get(view)}')


def click_mark(selector, what):
    """Clicks the first element the selector finds in a picture; False, reported, when none."""
    marks = driver.find_elements(By.CSS_SELECTOR, selector)
    if check(marks, f'{what}: a mark {selector}'):
        driver.execute_script("arguments[0].dispatchEvent(new MouseEvent('click', {bubbles: true}))", marks[0])
    return bool(marks)


def choose_convergent():
    """A convergent clicked in a table or a picture, or chosen by Enter on its row, is marked in
    the convergents or best approximations, the number line, Klein's picture and the error chart."""
    ask('number', '1393/985')
    views = ['convergents', 'euclid', 'number-line', 'lattice', 'error']
    check(driver.execute_script(CHOSEN) == {v: [] for v in views}, 'nothing marked before a click')
    row = driver.find_elements(By.CSS_SELECTOR, 'tr[data-k="2"]')
    if check(row, '1393/985: a row of c2'):
        row[0].click()
        chosen_everywhere('1393/985, row 2 clicked', 2, views)
        check(row[0].get_attribute('aria-current') == 'true', '1393/985: the row clicked is aria-current')
    # A mark in a picture: the vertex c1 of Klein's polygons.
    if click_mark('#picture-lattice svg circle[data-k="1"]', '1393/985'):
        chosen_everywhere('1393/985, c1 clicked in Klein\'s picture', 1, views)
    shot('page_chosen_1393_985.png')
    # From the keyboard: Tab reaches a row, Enter chooses it.
    row = driver.find_elements(By.CSS_SELECTOR, 'tr[data-k="3"]')
    if check(row and row[0].get_attribute('tabindex') == '0', 'a convergent\'s row is in the tab order'):
        driver.execute_script('arguments[0].focus()', row[0])
        driver.switch_to.active_element.send_keys(Keys.ENTER)
        chosen_everywhere('1393/985, Enter on row 3', 3, views)
    # The best approximations: a convergent's row chosen, c2 of e, which skips c0 = 2/1.
    ask('approx', 'e', maxden='1000')
    rows = table_rows('best approximations')
    at = next((i for i, r in enumerate(rows) if r[2] == 'convergent c4'), None)
    if check(at is not None, f'e: c4 among the best approximations: {rows[:6]}'):
        driver.find_elements(By.CSS_SELECTOR, '.answer table tbody tr')[at].click()
        chosen_everywhere('e, c4 clicked among the best approximations', 4, ['best', 'number-line', 'lattice', 'error'])
        labels = [t.text for t in driver.find_elements(By.CSS_SELECTOR, '#picture-number-line svg text.chosen')]
        check(labels and all(t.startswith('c4 = 19/7') for t in labels), f'e: the label c4 = 19/7 marked on the number line: {labels}')
        shot('page_chosen_e.png')
    # The working of √13 and its pictures share k.
    ask('sqrt', '13')
    if click_mark('#picture-error svg circle[data-k="4"]', 'sqrt 13'):
        chosen_everywhere('sqrt 13, c4 clicked in the error chart', 4, ['convergents', 'steps', 'number-line', 'lattice', 'error'])


def tools_fit():
    """At 375 px every copy and download button beside a table or formula is on the screen."""
    driver.set_window_size(375, 812)
    ask('sqrt', '13')
    out = driver.execute_script("""
        const vw = document.documentElement.clientWidth;
        return [...document.querySelectorAll('.table-tools button, button.copy-tex')].filter((b) => {
          const r = b.getBoundingClientRect(); return r.width === 0 || r.left < 0 || r.right > vw; }).map((b) => b.getAttribute('aria-label'));""")
    count = len(driver.find_elements(By.CSS_SELECTOR, '.table-tools button, button.copy-tex'))
    check(count >= 12 and not out, f'at 375 px the {count} copy buttons fit: {out[:4]}')
    check(driver.execute_script('return document.documentElement.scrollWidth') <= 375, 'no sideways scroll at 375 px with the copy buttons')
    shot('page_copies_375.png', 375)
    driver.set_window_size(1280, 900)


def numbers_and_inputs(size, width, height, scale):
    """Every number, side and caption of the answers, and what students type, at one of SIZES:
    the layout changes with the width, and none of them may."""
    negative, pi = '(3-2*sqrt(7))/5', pi_fraction()
    viewport(width, height, scale)
    driver.get(base_url)
    wait.until(lambda d: d.execute_script('return document.activeElement && document.activeElement.id') == 'q')

    def check(condition, what):
        globals()['check'](condition, f'at {size}: {what}')

    def size_shot(name):
        emulated_shot(f"{name[:-len('.png')]}_{size}.png", width, height, scale)

    # The side of each convergent and each best approximation, against the number itself
    # compared in integers here: (3 - 2 sqrt 7)/5, whose first convergent -1/1 is no best
    # approximation (its a_1 is 1), and pi.
    for kind, question, options, x, caption, columns in [
            ('number', negative, {}, (3, -2, 7, 5), 'the convergents pₖ/qₖ', (2, 3, 5)),
            ('number', 'pi', {'terms': 30}, pi, 'the convergents pₖ/qₖ', (2, 3, 5)),
            ('approx', negative, {'maxden': 1000}, (3, -2, 7, 5), 'best approximations', (0, 1, 4)),
            ('approx', 'pi', {'maxden': 100000}, pi, 'best approximations', (0, 1, 4)),
            ('approx', 'e', {'maxden': 100}, e_fraction(), 'best approximations', (0, 1, 4)),
            ('approx', 'e', {'maxden': 1}, e_fraction(), 'best approximations', (0, 1, 4))]:
        ask(kind, question, **options)
        rows = table_rows(caption)
        check(len(rows) > (0 if options.get('maxden') == 1 else 3), f'{kind} {question}: a table of {caption}')
        for row in rows:
            p, q, side = (row[c] for c in columns)
            if side:  # the reference itself has none
                expected = side_of(int(p), int(q), x)
                check(side == expected, f'{kind} {question}: {p}/{q} is {expected}, the page says {side}')
        if kind == 'approx' and question == 'e':
            # a1 = 1: 2/1 is no best approximation, and the first line, 3/1, is c1, above e;
            # each convergent is named by its own index, as p_k/q_k of e's terms.
            convergents = [(int(r[0]), int(r[1]), r[2]) for r in rows if r[2].startswith('convergent')]
            p, q, p_before, q_before = 2, 1, 1, 0
            for k, a in enumerate([2, 1, 2, 1, 1, 4, 1, 1, 6]):
                if k:
                    p, q, p_before, q_before = a * p + p_before, a * q + q_before, p, q
                for num, den, name in convergents:
                    if (num, den) == (p, q):
                        check(name == f'convergent c{k}', f'approx e: {p}/{q} is c{k}, the page says {name!r}')
            check(convergents and convergents[0][2] == 'convergent c1', f'approx e: the first line is c1: {convergents[:1]}')
            # Both pictures agree: Klein's axis is sheared by a0 = 2, and on the number line
            # c1 = 3/1 is drawn in the colour of the convergents above x.
            labels = driver.execute_script(
                "return [...document.querySelectorAll('#picture-lattice svg text')].map(t => t.textContent)")
            check('p − 2·q' in labels, f'approx e: Klein\'s axis reads p − 2·q, not {labels[:4]}')
            colours = driver.execute_script(
                "return [...document.querySelectorAll('#picture-number-line svg text')].filter(t => t.textContent.startsWith('c1 = 3/1'))"
                ".map(t => t.getAttribute('fill'))")
            check(colours and all(c == '#b3261e' for c in colours), f'approx e: c1 = 3/1 drawn above x on the number line: {colours}')
            if options['maxden'] == 100:
                size_shot('page_approx_e.png')
        if (kind, question) == ('approx', negative):
            # Klein's picture is sheared by a0 = -1: its axis reads p + q, not p − -1·q.
            labels = driver.execute_script(
                "return [...document.querySelectorAll('#picture-lattice svg text')].map(t => t.textContent)")
            check('p + q' in labels, f'{question}: the sheared axis reads p + q, not {labels[:3]}')
            size_shot('page_approx_negative_surd.png')
        keep_console()

    # What students type: implicit products, the signs of a keyboard or a copied formula, and
    # a root of a quadratic with its exact period, each answered as the command answers it; a
    # sign still not understood, or a variable in a number, refused with the command's words.
    for kind, question, sub in [('number', '√2', 'real'), ('number', '2√3', 'real'),
                                ('root', '2x^2-3x-1', 'root'), ('root', 'x(x-1)-1', 'root')]:
        ask(kind, question)
        lines = driver.execute_script("return [...document.querySelectorAll('.answer .line')].map((l) => l.textContent)")
        expected = subprocess.run([CONTFRAC, sub, question], capture_output=True, text=True, check=True).stdout.splitlines()
        # The page names a root by its number ("root 1 of …"), the command by its value.
        expected = [e.split(' : ', 1)[1] for e in expected]
        check(driver.find_element(By.ID, 'q-error').text == '' and expected and all(any(l.endswith(' : ' + e) for l in lines) for e in expected),
              f'{kind} {question}: answered as the command, {expected}, not {lines} {driver.find_element(By.ID, "q-error").text!r}')
    size_shot('page_typed_root.png')
    ask('number', '3×(2−1)²')
    check(driver.execute_script("return document.querySelector('.expansion').textContent").replace(' ', '') == '[3]',
          '3×(2−1)² read as 3')
    ask('number', 'π', terms=5)
    check(driver.execute_script("return document.querySelector('.expansion').textContent").replace(' ', '').startswith('[3;7,15,1,292'),
          'π read as pi')
    for kind, question, sub in [('number', '∑', 'real'), ('number', 'x(x-1)', 'real'), ('root', 'x^2−2∑', 'root')]:
        ask(kind, question)
        expected = command(sub, question)
        check(driver.find_element(By.ID, 'q-error').text == expected, f'{kind} {question}: the message {expected!r}')
    ask('number', 'sin(pi)')
    answer = driver.execute_script('return document.getElementById("answers").innerText')
    check('No term of sin(pi) could be certified.' in answer and 'may be rational' in answer and
          'only 0 terms could be certified' in answer, f'sin(pi): no term certified, said plainly with the command\'s words: {answer[:200]!r}')
    check('[ ]' not in answer and '0 terms certified' not in answer and not driver.find_elements(By.CSS_SELECTOR, '.answer table'),
          'sin(pi): no empty expansion, count or table')
    keep_console()

    # The errors of the convergents, against x known far closer than the smallest of them:
    # every digit shown is one the error has (e's p17/q17 is 1.987…e-14), and every side right.
    for question, x, terms in [('e', e_fraction(), 20), ('pi', pi, 30), ('exp(1)', e_fraction(), 40)]:
        ask('number', question, terms=terms)
        rows = table_rows('the convergents pₖ/qₖ')
        check(len(rows) == terms, f'{question}: {terms} convergents listed, not {len(rows)}')
        for row in rows:
            p, q, shown, side = int(row[2]), int(row[3]), row[4], row[5]
            truth = abs(Fraction(p, q) - x)
            check(error_holds(shown, truth), f'{question}: |x − {p}/{q}| = {float(truth):.6e}, the page says {shown}')
            check(side == side_of(p, q, x), f'{question}: {p}/{q} is {side_of(p, q, x)}, the page says {side}')
        if question == 'e':
            check(rows[17][4] == '1.987e-14', f'e: |x − p17/q17| shown as 1.987e-14, not {rows[17][4]}')

    # Each caption is true of its number: Hurwitz's infinitely many is said of an irrational
    # number, never of a fraction; Euclid's squares of a fraction below 1 say that a0 = 0.
    load(base_url)  # the bound of q back to its default, past 113
    for kind, question, picture, says, never in [
            ('number', '355/113', 'picture-error', 'rational', 'infinitely many'),
            ('number', '156/728', 'picture-euclid', 'a0 = 0', 'the number of squares of each size is a term'),
            ('number', '-7/3', 'picture-euclid', 'expansion of −x', 'the number of squares of each size is a term'),
            ('number', '355/113', 'picture-number-line', 'x itself', 'x (dashed)'),
            ('approx', '355/113', 'picture-error', 'rational', 'infinitely many'),
            ('number', 'sqrt(61)', 'picture-error', 'infinitely many under Hurwitz', 'is rational'),
            ('number', 'pi', 'picture-khinchin', 'not for every one', 'rational')]:
        ask(kind, question)
        caption = text(f'#{picture} figcaption')
        check(says in caption and never not in caption, f'{kind} {question}: {picture} says {says!r}, not {never!r}: {caption!r}')

    # Said beside the input: an empty question, and a count capped.
    Select(driver.find_element(By.ID, 'kind')).select_by_value('number')
    box = driver.find_element(By.ID, 'q')
    box.clear()
    box.send_keys(Keys.ENTER)
    try:
        wait.until(lambda d: d.find_element(By.ID, 'q-error').text.startswith('Nothing to answer'))
    except TimeoutException:
        check(False, 'an empty question says so')
    ask('number', 'pi', terms=5000)
    check(driver.find_element(By.ID, 'terms-note').text.startswith('at most 500'), 'terms=5000 capped at 500, said beside the field')
    check(len(driver.execute_script("return document.querySelector('.expansion').textContent").split(',')) > 200, 'terms=5000: 500 terms shown')
    size_shot('page_terms_capped.png')
    ask('number', 'pi', terms=20)
    check(driver.find_element(By.ID, 'terms-note').text == '', 'terms=20: nothing said beside the field')
    # A range of k through 0: the answer says that k = 0 is left out.
    ask('equation', '7, -3..3')
    check('k = 0 is left out of -3..3' in driver.execute_script('return document.getElementById("answers").innerText'),
          'a range of k says that k = 0 is left out')
    check(len(driver.find_elements(By.CSS_SELECTOR, '.answer')) == 6, 'the six values of k but 0 answered')



def questions(base, limited, downloads):
    global base_url
    base_url = base
    origin = base.rstrip('/')
    # The first visit: the input has the focus; sqrt(61) and Enter answers, as `real` prints it.
    load(base)
    check(driver.execute_script(
        "return [...document.querySelectorAll('input, select')].every((e) => e.labels && e.labels.length > 0)"),
        'every input and select has a label')
    driver.switch_to.active_element.send_keys('sqrt(61)', Keys.ENTER)
    settle()
    check('sqrt(61) : 7, ( 1 4 3 1 2 2 1 3 4 1 14 )  T=11' in driver.execute_script(
        "return document.querySelector('.line').textContent"), 'the line of sqrt(61) as real prints it')
    check('q=sqrt%2861%29' in driver.current_url or 'q=sqrt(61)' in driver.current_url, 'the question in the URL')
    check(driver.find_elements(By.CSS_SELECTOR, '.answer .math .katex'), 'the nested fraction typeset by KaTeX')
    table = text('.answer table')
    check('29718' in table and '3805' in table and 'below' in table and 'above' in table,
          'the convergents of sqrt(61) with their sides')
    for picture in ['picture-number-line', 'picture-error', 'picture-lattice']:
        check(drawn(picture) > 10, f'{picture} drawn for sqrt(61)')
    shot('page_sqrt61.png')
    sqrt61 = driver.current_url

    # Each kind of question: what its answer must say and which pictures it draws.
    pell9999991 = command('pell', '9999991', '--json')[0]['solutions'][0]['x']
    cases = [
        ('number', '156/728', {}, ['[0; 4, 1, 2]', 'Euclid', '0 (exact)', 'The working of 156/728',
                                   '156 = 0·728 + 156', '728 = 4·156 + 104', '104 = 2·52 + 0', 'is the gcd'],
         ['picture-euclid', 'picture-lattice']),
        ('number', '-355/113', {}, ['-355 = -4·113 + 97', '16 = 16·1 + 0'], []),
        ('number', 'pi', {'terms': 30}, ['30 terms certified', '292', '1146408'],
         ['picture-error', 'picture-gauss-kuzmin', 'picture-khinchin']),
        ('sqrt', '61', {'solutions': 3}, ['1766319049', '226153980', '1 ✓', '-1 ✓', 'The working of √61', '-12'],
         ['picture-periods', 'picture-lattice']),
        ('equation', '7, 2', {'solutions': 3}, ['x² − 7·y² = 2', '717', '271', '2 ✓'], []),
        ('equation', '5, 3', {}, ['No integer solution'], []),
        ('sqrt', '4', {}, ['4 is a square', '[2]'], []),
        ('approx', 'pi', {'maxden': 1000}, ['355', '113', 'semiconvergent', 'convergent c3'],
         ['picture-lattice', 'picture-error']),
        ('root', 'x^3-2', {'terms': 12}, ['Root 1 of x^3-2', '[1; 3, 1, 5, 1, 1, 4, 1, 1, 8, 1, 14]'],
         ['picture-number-line']),
        ('value', '[2; (1, 1, 1, 4)]', {}, ['sqrt(7) : 2, ( 1 1 1 4 )  T=4'], ['picture-lattice']),
        # Written by a rule: e's certified digits, and its terms as the rule writes them.
        ('value', '[2; (1, 2k, 1) for k >= 1]', {}, ['2.71828182845904523536028747135266249775724709369995',
                                                    '[2; 1, 2, 1, 1, 4, 1, 1, 6, 1', '1264'], ['picture-error']),
        # 4/pi from arctan's continued fraction, certified as any real.
        ('number', '4/cf(1, n^2, 2n+1)', {'terms': 12}, ['[3; 7, 15, 1, 292, 1, 1, 1, 2, 1, 3, 1]', '103993'],
         ['picture-error']),
        ('sqrt', '2..100000', {}, ['99,999 radicands', 'T = 750 at N = 95131'], ['picture-periods']),
        ('sqrt', '9999991', {}, [pell9999991[:16], pell9999991[-16:], '4,153 digits', '1 ✓'], []),
        ('number', '1e-1000000', {}, ['1,000,001 digits', 'rational'], ['picture-lattice']),
    ]
    for kind, question, options, says, draws in cases:
        ask(kind, question, **options)
        page = driver.execute_script('return document.querySelector("main").innerText')
        for words in says:
            check(words in page, f'{kind} {question}: says {words!r}')
        for picture in draws:
            check(drawn(picture) > 3, f"{kind} {question}: draws {picture}")
        check(driver.find_element(By.ID, 'q-error').text == '', f'{kind} {question}: no error')
        keep_console()
    # The long numbers are shown by their ends: never whole in the page.
    html = driver.execute_script('return document.documentElement.outerHTML')
    check('0' * 2000 not in html, 'a million digits kept out of the DOM')
    ask('sqrt', '9999991')
    check(pell9999991[1000:1100] not in driver.execute_script('return document.documentElement.outerHTML'),
          'x of 4153 digits kept out of the DOM')
    shot('page_pell_9999991.png')

    # The kind of continued fraction, chosen beside the number, answers at once: the kind's
    # terms as the command gives them, its period marks, its convergents and nested fraction,
    # the kind in the URL, and no picture that reads regular terms alone.
    def bracket(line, sub):
        """The terms of the command's JSON line as the page writes them: [3; (-3, 6)], [3; 2, 2]."""
        if sub in ('sqrt', 'root') and 'preperiod' in line:
            period = line['terms'] if sub == 'sqrt' else line['period']
            return f"[{line['preperiod'][0]}; " + ''.join(f'{a}, ' for a in line['preperiod'][1:]) + \
                '(' + ', '.join(map(str, period)) + ')]'
        return f"[{line['terms'][0]}; " + ', '.join(map(str, line['terms'][1:])) + ']'
    answer_text = 'return document.getElementById("answers").innerText'
    tex = "return [...document.querySelectorAll('.answer annotation')].map((a) => a.textContent).join('|')"
    kind_cases = [
        ('sqrt', '7', {}, 'nearest', ['sqrt', '7'], ['sqrt(7) : 3, ( -3 6 )  T=2', '√7, nearest', '1 ✓'],
         r'3 + \cfrac{1}{-3 + \cfrac{1}{6 +', ['picture-error', 'picture-periods']),
        ('number', '7/3', {}, 'backward', ['rational', '7/3'], ['7 / 3 = 3 2 2', '0 (exact)'],
         r'3 - \cfrac{1}{2 - \cfrac{1}{2}}', ['picture-error']),
        ('number', 'pi', {'terms': 12}, 'backward', ['real', 'pi', '--terms', '12'], ['12 backward terms certified'],
         r'4 - \cfrac{1}{2 -', ['picture-error']),
        ('root', 'x^2-7', {'terms': 8}, 'nearest', ['root', 'x^2-7'],
         ['Root 2 of x^2-7, nearest', 'root 2 of x^2-7 : 3, ( -3 6 )  T=2', 'of period T = 2'],
         r'3 + \cfrac{1}{-3 +', ['picture-error']),
        ('root', 'x^3-2', {'terms': 8}, 'nearest', ['root', 'x^3-2', '--terms', '8'],
         ['Root 1 of x^3-2, nearest', '8 nearest terms certified'], r'1 + \cfrac{1}{4 +', ['picture-error']),
        ('value', '3 ( -3 6 )', {}, 'nearest', ['sqrt', '7'],
         ['read as a nearest continued fraction', 'sqrt(7) : 3, ( -3 6 )  T=2'], r'3 + \cfrac{1}{-3 +', ['picture-error']),
    ]
    for question_kind, question, options, kind, sub, says, nested, draws in kind_cases:
        what = f'{question} {kind}'
        if driver.find_element(By.ID, 'cf').get_attribute('value') != 'regular':
            choose_cf('regular')
        ask(question_kind, question, **options)
        regular = driver.execute_script(answer_text)
        choose_cf(kind)
        check(f'cf={kind}' in driver.current_url, f'{what}: the kind in the URL')
        page = driver.execute_script(answer_text)
        for line in command(*sub, '--kind', kind, '--json'):
            check(bracket(line, sub[0]) in page, f'{what}: the terms {bracket(line, sub[0])!r} as the command gives them')
        for words in says:
            check(words in page, f'{what}: says {words!r}')
        check(nested in driver.execute_script(tex), f'{what}: the nested fraction {nested!r}')
        for picture in draws:
            check(drawn(picture) > 3, f'{what}: draws {picture}')
        for picture in ['picture-number-line', 'picture-lattice', 'picture-euclid', 'picture-gauss-kuzmin']:
            check(not driver.find_elements(By.ID, picture), f'{what}: no {picture}, which reads regular terms')
        check(driver.find_element(By.ID, 'q-error').text == '', f'{what}: no error')
        if question == '7':
            shot('page_kind_sqrt7_nearest.png')
            shot('page_kind_sqrt7_nearest_375.png', 375)
        # Back returns to the regular answer; the link of the kind reproduces its own.
        link = driver.current_url
        driver.back()
        settle()
        check(driver.find_element(By.ID, 'cf').get_attribute('value') == 'regular' and
              driver.execute_script(answer_text) == regular, f'{what}: Back returns to the regular answer')
        driver.get(link)
        settle()
        check(driver.find_element(By.ID, 'cf').get_attribute('value') == kind and
              driver.execute_script(answer_text) == page, f'{what}: the link reproduces the {kind} answer')

        keep_console()
    shot('page_kind_value_nearest.png')
    choose_cf('regular')
    check('cf=' not in driver.current_url, 'regular leaves the kind out of the URL')

    # A quadratic irrational with a negative surd part is itself: typed, or read off its
    # written expansion, it is asked of the command as (3-2*sqrt(7))/5, shown with that value
    # and given the line real prints for it.
    negative = '(3-2*sqrt(7))/5'
    line = command('real', negative, '--json')[0]
    written = f"[{line['preperiod'][0]}; " + ''.join(f'{a}, ' for a in line['preperiod'][1:]) + \
        '(' + ', '.join(map(str, line['period'])) + ')]'
    printed = subprocess.run([CONTFRAC, 'real', negative], capture_output=True, text=True,
                             timeout=2 * PATIENCE).stdout.strip()
    for kind, question in [('number', negative), ('value', written)]:
        driver.execute_script('performance.clearResourceTimings()')
        ask(kind, question)
        reals = asked('/api/real')
        check(reals and all(arg == negative for arg in reals), f'{kind} {question}: real asked of {negative}, not {reals}')
        check(r'\frac{3-2\sqrt{7}}{5}' in driver.execute_script(tex), f'{kind} {question}: shown as (3 − 2√7)/5')
        check(printed in driver.execute_script(answer_text), f'{kind} {question}: the line {printed!r}')
        check(driver.find_element(By.ID, 'q-error').text == '', f'{kind} {question}: no error')

    # The numbers, sides and captions, and what students type, at each size the page is read at.
    try:
        for size in SIZES:
            numbers_and_inputs(*size)
    finally:
        driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
        driver.set_window_size(1280, 900)

    # The downloads: each SVG picture as SVG and PNG, a chart as PNG, named after pi.
    ask('number', 'pi', terms=30)
    for picture, kind, magic, name in [('picture-lattice', 'SVG', b'<svg', 'pi-klein.svg'),
                                       ('picture-lattice', 'PNG', b'\x89PNG', 'pi-klein.png'),
                                       ('picture-khinchin', 'PNG', b'\x89PNG', 'pi-khinchin.png')]:
        driver.find_element(By.CSS_SELECTOR, f'#{picture} button[aria-label^="{kind} "]').click()
        check((downloaded(downloads, name) or b'')[:len(magic)] == magic, f'{name} is {kind}')
    shot('page_pi.png')

    # A bad input shows the command's own message beside the input.
    for kind, question, sub in [('number', 'foo', 'real'), ('sqrt', 'x', 'sqrt'), ('root', 'x^2+', 'root')]:
        ask(kind, question)
        expected = command(sub, question)
        check(driver.find_element(By.ID, 'q-error').text == expected, f'{question}: the message {expected!r}')
        check(driver.find_element(By.ID, 'answers').text == '', f'{question}: no answer')
    shot('page_bad_input.png')

    # A limit says which, and what was certified before it: the time limit on the server
    # that has one of a second.
    load(limited)
    ask('sqrt', SLOW)
    # Its period not found, the terms that sqrt writes at once are kept, or, should a busy
    # machine give it no time to write one within the second, that nothing arrived.
    answer = driver.find_element(By.ID, 'answers').text
    check(f'The period of √{SLOW} was not found within the time limit' in answer and
          ('The period is cut off' in answer or 'Nothing of the period arrived' in answer),
          f'sqrt {SLOW}: the time limit named, and what arrived before it: {answer[:300]!r}')
    keep_console()

    # Work stopped before its answer keeps the terms its balls had certified, and says where it
    # was, stopped by a limit of ten seconds or by Cancel.
    def kept_answer(how):
        answer = driver.execute_script('return document.getElementById("answers").innerText')
        rows = table_rows('the convergents pₖ/qₖ')
        check(how in answer and 'The work was at: ' in answer and ' bits' in answer.split('The work was at: ')[-1] and
              'The 1 term shown was certified before it' in answer, f'{STUCK}, {how}: the stop and its step said: {answer[:400]!r}')
        check([r[:4] for r in rows] == [['0', '0', '0', '1']], f'{STUCK}, {how}: the kept a0 = 0 in the table: {rows}')
    load(ten_seconds)
    ask('number', STUCK)
    kept_answer('Stopped by the time limit before the answer: time limit of 10 s reached')
    shot('page_kept_limit.png')
    keep_console()
    load(base)
    Select(driver.find_element(By.ID, 'kind')).select_by_value('number')
    box = driver.find_element(By.ID, 'q')
    box.clear()
    box.send_keys(STUCK, Keys.ENTER)
    try:
        wait.until(lambda d: '1 term certified so far' in d.find_element(By.ID, 'status').text)
        driver.find_element(By.ID, 'cancel').click()
        wait.until(lambda d: 'Cancelled before the answer' in d.find_element(By.ID, 'answers').text and not children_of(servers[base].pid))
        kept_answer('Cancelled before the answer')
        shot('page_kept_cancel.png')
    except TimeoutException:
        check(False, f'{STUCK}: its term shown while it runs, then kept once cancelled: {driver.find_element(By.ID, "status").text!r}')
    keep_console()
    # While the work runs, the page shows its progress as the command draws it; Cancel ends
    # the child at once. √SLOW's period is near 10^17: it runs until cancelled.
    Select(driver.find_element(By.ID, 'kind')).select_by_value('sqrt')
    box = driver.find_element(By.ID, 'q')
    box.clear()
    box.send_keys(SLOW, Keys.ENTER)
    server = servers[base]
    try:
        wait.until(lambda d: f'terms of pell {SLOW}' in d.find_element(By.ID, 'status').text)
        wait.until(lambda d: children_of(server.pid))
        shot('page_progress.png')
        driver.find_element(By.ID, 'cancel').click()
        wait.until(lambda d: not children_of(server.pid))
        check(driver.find_element(By.ID, 'status').text.startswith('Cancelled') and
              not driver.find_element(By.ID, 'cancel').is_displayed(), 'Cancel says so and hides itself')
    except TimeoutException:
        check(False, f'sqrt {SLOW}: its progress shown, then its child ended by Cancel: {driver.find_element(By.ID, "status").text!r}, children {children_of(server.pid)}')
    keep_console()
    refused = {('/api/real', 'foo', 400), ('/api/sqrt', 'x', 400), ('/api/root', 'x^2+', 400), ('/api/pell', SLOW, 422),
               ('/api/value', '3 ( -3 6 )', 400),  # -3 breaks the regular rule, before nearest is chosen
               ('/api/real', '∑', 400), ('/api/real', 'x(x-1)', 400), ('/api/root', 'x^2−2∑', 400)}

    # A link reproduces the page; Back steps back to the question before.
    ask('number', 'e', terms=25)
    link, before = driver.current_url, driver.find_element(By.ID, 'answers').text
    driver.get(link)
    settle()
    check(driver.find_element(By.ID, 'answers').text == before, 'the link of e reproduces its answer')
    check(driver.find_element(By.ID, 'terms').get_attribute('value') == '25', 'the link keeps the option')
    ask('approx', 'e', maxden=100)
    driver.back()
    settle()
    check(driver.find_element(By.ID, 'q').get_attribute('value') == 'e' and
          driver.find_element(By.ID, 'answers').text == before, 'Back returns to e')
    driver.get(sqrt61)
    settle()
    check('T=11' in driver.find_element(By.ID, 'answers').text, 'the first link still answers sqrt(61)')

    big_solutions(downloads)
    unit_powers(downloads)
    choose_convergent()
    tools_fit()
    captioned_pictures(downloads)
    topographs(downloads)
    topographs_left_out()
    range_table(downloads)
    select_by_keys()
    layouts()

    # At 375 px wide, nothing sticks out of the page.
    driver.set_window_size(375, 900)
    driver.get(sqrt61)
    settle()
    check(driver.execute_script('return document.documentElement.scrollWidth') <= 375, 'no sideways scroll at 375 px')
    shot('page_375.png', 375)
    driver.set_window_size(1280, 900)

    # The about panel shows both licences.
    driver.find_element(By.ID, 'about-toggle').click()
    licences = "return ['licence-katex', 'licence-chartjs'].map((id) => document.getElementById(id).textContent)"
    try:
        wait.until(lambda d: all('Copyright' in t and len(t) > 200 for t in d.execute_script(licences)))
    except TimeoutException:
        check(False, 'the licences of KaTeX and Chart.js in the about panel')

    # No request left the origin; the console shows no error but the refusals asked for.
    resources = driver.execute_script("return performance.getEntriesByType('resource').map((e) => e.name)")
    foreign = [r for r in resources if not r.startswith(origin + '/')]
    check(not foreign, f'every request to the origin: {foreign[:3]}')
    keep_console()

    def asked_for(message):
        url = urllib.parse.urlsplit(message.split(' ')[0])
        arg = urllib.parse.parse_qs(url.query).get('arg', [None])[0]
        return any((url.path, arg, status) in refused for status in (400, 422) if f'status of {status}' in message)
    errors = [e['message'] for e in console if e['level'] == 'SEVERE' and not asked_for(e['message'])]
    check(not errors, f'no error in the console: {errors[:3]}')

def main():
    global driver, wait
    with contextlib.ExitStack() as stack:
        base = start_server(stack, SERVER)
        limited = start_server(stack, LIMITED)
        global ten_seconds
        ten_seconds = start_server(stack, TEN_SECONDS)
        downloads = stack.enter_context(tempfile.TemporaryDirectory(prefix='page_test_downloads_'))
        driver = start_browser(stack, downloads)
        wait = WebDriverWait(driver, PATIENCE)
        questions(base, limited, downloads)


main()
if failures:
    print(f'{len(failures)} checks failed', file=sys.stderr)
    sys.exit(1)
print('the page passed in Chromium; screenshots: page_sqrt61.png page_pi.png page_pell_9999991.png '
      'page_bad_input.png page_375.png page_kind_sqrt7_nearest.png page_kind_sqrt7_nearest_375.png '
      'page_kind_value_nearest.png page_powers_13.png page_powers_1000133.png '
      'page_chosen_1393_985.png page_chosen_e.png page_copies_375.png, and p3-SIZE-QUESTION.png for the sizes '
      '1280, projector and 375 and the questions sqrt991, pell-1000000000039, pi and periods, '
      'page_approx_e_SIZE.png, page_approx_negative_surd_SIZE.png, page_typed_root_SIZE.png and '
      'page_terms_capped_SIZE.png at the same sizes, page_kept_limit.png, page_kept_cancel.png, '
      'and page_topograph_sqrtN_WIDTH.png for N = 7, 13, 421, 991 at 1280 and 375')
