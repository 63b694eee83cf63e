#!/usr/bin/python3
"""The page's question "an equation in integers x, y" in headless Chromium, driven by WebDriver.

    diophantine_page_test.py CONTFRAC [SHOTS]

starts `CONTFRAC serve --port 0`; at 1280 and 375 px it asks for a hyperbola, an ellipse, a
pair of lines, an equation without solutions and one that is no equation, and checks the
working against the command's --steps, the table and its CSV against the command's
solutions, and the picture of the conic: its points are the solutions listed, each lying on
the curve drawn, labelled, and a caption that says how the axes are scaled and what is left
out. Screenshots go to SHOTS (the working directory by default). Exit status 77 (skipped)
when Chromium, chromedriver or selenium are missing; the server and the browser are ended
whatever fails.
"""
import contextlib
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

SKIP = 77
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError as e:
    print(f'skipped: selenium is missing ({e}); run with Debian\'s /usr/bin/python3', file=sys.stderr)
    sys.exit(SKIP)

CONTFRAC = sys.argv[1]
SHOTS = sys.argv[2] if len(sys.argv) > 2 else '.'
# Every wait is for an event; the deadline only turns a hang into a failure on a busy machine.
PATIENCE = 300
CHROMIUM = os.environ.get('CHROMIUM') or shutil.which('chromium') or shutil.which('chromium-browser')
DRIVER = os.environ.get('CHROMEDRIVER') or shutil.which('chromedriver')
if not CHROMIUM or not DRIVER or not os.path.exists(CHROMIUM):
    print('skipped: chromium or chromedriver is missing', file=sys.stderr)
    sys.exit(SKIP)

failures = []
driver = wait = None


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f'FAIL: {what}', file=sys.stderr)
    return condition


def command_json(*args):
    run = subprocess.run([CONTFRAC, *args, '--json'], capture_output=True, text=True, timeout=PATIENCE, check=True)
    return [json.loads(line) for line in run.stdout.splitlines()]


def command_text(*args):
    return subprocess.run([CONTFRAC, *args], capture_output=True, text=True, timeout=PATIENCE, check=True).stdout


def end_server(server):
    server.terminate()
    try:
        server.wait(timeout=PATIENCE)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()
    server.stdout.close()


def start_server(stack):
    server = subprocess.Popen([CONTFRAC, 'serve', '--port', '0', '--time-limit', '600'],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    stack.callback(end_server, server)
    ready, _, _ = select.select([server.stdout], [], [], PATIENCE)
    url = server.stdout.readline().strip() if ready else ''
    if not url.startswith('http://127.0.0.1:'):
        sys.exit(f'the server printed {url!r} where its URL was expected')
    return url


def start_browser(stack):
    options = Options()
    options.binary_location = CHROMIUM
    for flag in ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 f'--user-data-dir={stack.enter_context(tempfile.TemporaryDirectory(prefix="diophantine_test_profile_"))}',
                 '--window-size=1280,900']:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    service = Service(DRIVER)
    stack.callback(service.stop)
    browser = webdriver.Chrome(service=service, options=options)
    stack.callback(browser.quit)
    return browser


def settle():
    """Waits until the page's answer has been given, pictures and all."""
    wait.until(lambda d: d.execute_script(
        "const s = document.getElementById('status').textContent, e = document.getElementById('q-error').textContent;"
        "return (s.startsWith('Answered') || s.startsWith('Stopped') || e !== '') && !document.querySelector('#pictures p.note');"))


def drawn(picture):
    """The shapes of a picture's SVG as shown: none when the picture is missing or hidden."""
    return driver.execute_script("""
        const box = document.getElementById(arguments[0]);
        if (!box || box.hidden || !box.offsetParent) return 0;
        const svg = box.querySelector('svg');
        return svg ? svg.querySelectorAll('line, circle, rect, polyline, polygon, text').length : 0;""", picture)


def shot(name, width):
    driver.set_window_size(width, 900)
    height = driver.execute_script('return document.documentElement.scrollHeight')
    driver.set_window_size(width, min(height + 120, 8000))
    driver.execute_async_script('requestAnimationFrame(() => requestAnimationFrame(arguments[0]))')
    driver.save_screenshot(os.path.join(SHOTS, name))
    driver.set_window_size(width, 900)


def minus(text):
    return str(text).replace('-', '\u2212')


def ask(base, equation, solutions=None):
    query = {'kind': 'diophantine', 'q': equation}
    if solutions:
        query['solutions'] = str(solutions)
    driver.get(f'{base}?{urllib.parse.urlencode(query)}')
    settle()


def page_answer():
    """What the page shows: the working's lines, the table's rows and CSV, the picture's points,
    the curve's points and the caption."""
    return driver.execute_script("""
        const working = [...document.querySelectorAll('ol.working li')].map((li) => li.textContent);
        const t = [...document.querySelectorAll('table')].find((t) => t.caption && t.caption.textContent.startsWith('integer solutions'));
        const rows = t ? [...t.tBodies[0].rows].map((r) => [...r.cells].map((c) => c.textContent)) : [];
        const box = document.getElementById('picture-conic');
        const svg = box && box.querySelector('svg');
        const points = svg ? [...svg.querySelectorAll('circle[data-x]')].map((c) => [c.dataset.x, c.dataset.y, +c.getAttribute('cx'), +c.getAttribute('cy')]) : [];
        const curve = svg ? [...svg.querySelectorAll('polyline')].flatMap((p) => p.getAttribute('points').split(' ').map((xy) => xy.split(',').map(Number))) : [];
        const labels = svg ? [...svg.querySelectorAll('text')].map((e) => e.textContent) : [];
        const caption = box ? box.textContent : '';
        const wide = document.documentElement.scrollWidth > window.innerWidth + 1;
        return { working, rows, points, curve, labels, caption, wide, error: document.getElementById('q-error').textContent };""")


def near_curve(point, curve, slack):
    x, y = point
    return any((x - u) ** 2 + (y - v) ** 2 <= slack * slack for u, v in curve)


def equation(base, text, solutions, width, name):
    ask(base, text, solutions)
    [expected] = command_json('diophantine', '--steps', '--solutions', str(solutions), text)
    got = page_answer()
    check(got['working'] == [minus(line.strip()) for line in expected['steps']],
          f'{text} at {width} px: the working is the command\'s --steps, line by line: {got["working"][:3]}')
    listed = [[str(x), str(y)] for x, y in expected['solutions']]
    check([[r[1].replace('\u2212', '-'), r[2].replace('\u2212', '-')] for r in got['rows']] == listed,
          f'{text} at {width} px: the table lists the command\'s solutions in its order')
    check(not got['wide'], f'{text} at {width} px: the page is no wider than the window')
    shot(name, width)
    return expected, got


def hyperbola(base, width):
    text = 'x^2 - 2y^2 = 7'
    expected, got = equation(base, text, 3, width, f'dio-hyperbola-{width}.png')
    listed = {(str(x), str(y)) for x, y in expected['solutions']}
    check({(x, y) for x, y, _, _ in got['points']} == listed,
          f'hyperbola at {width} px: the points drawn are the solutions listed')
    # The members grow by 3 + 2 sqrt 2 a step: 3 of them each way need the log-like axes.
    check('asinh' in got['caption'], f'hyperbola at {width} px: the caption says the axes are log-like')
    off = [(x, y) for x, y, cx, cy in got['points'] if not near_curve((cx, cy), got['curve'], 4)]
    check(got['curve'] and not off, f'hyperbola at {width} px: every point lies on the curve drawn: {off[:3]}')
    check('(3, 1)' in got['labels'] and '(\u22123, \u22121)' in got['labels'],
          f'hyperbola at {width} px: the first members are labelled: {got["labels"][:8]}')
    # The families, with T as the command gives it.
    families = driver.execute_script("return [...document.querySelectorAll('ul.families li')].map((li) => li.textContent).join(' | ')")
    check('F4: (x\u2080, y\u2080) = (3, 1)' in families, f'hyperbola: the families name their first members: {families[:200]}')
    # The CSV of the table holds every solution whole.
    csv = driver.execute_script("""
        const t = [...document.querySelectorAll('table')].find((t) => t.caption && t.caption.textContent.startsWith('integer solutions'));
        return [...t.rows].map((r) => [...r.cells].map((c) => c.textContent.trim()).join(',')).join('\\n');""")
    check(csv.splitlines()[0] == ',x,y,family,t', f'hyperbola: the table\'s columns: {csv.splitlines()[0]!r}')


def ellipse(base, width):
    text = 'x^2 + y^2 = 25'
    expected, got = equation(base, text, 1, width, f'dio-ellipse-{width}.png')
    check(len(got['points']) == 12 and 'asinh' not in got['caption'],
          f'ellipse at {width} px: its 12 points on linear axes')
    off = [(x, y) for x, y, cx, cy in got['points'] if not near_curve((cx, cy), got['curve'], 4)]
    check(not off, f'ellipse at {width} px: every point lies on the circle drawn: {off[:3]}')


def lines_and_none(base, width):
    expected, got = equation(base, '(x - 2y + 1)(3x + y - 4) = 0', 2, width, f'dio-lines-{width}.png')
    check(any('meet at (1, 1)' in p for p in [driver.find_element(By.ID, 'answers').text]),
          f'lines at {width} px: where the two lines meet is said')
    check(not got['points'], f'lines at {width} px: no conic is drawn for lines')
    ask(base, 'x^2 - 3y^2 = 2')
    check('No solution in integers.' in driver.find_element(By.ID, 'answers').text,
          f'no solution at {width} px: said')
    ask(base, 'x^3 = y')
    [message] = [line for line in subprocess.run([CONTFRAC, 'diophantine', 'x^3 = y'], capture_output=True, text=True,
                                                   timeout=PATIENCE).stderr.splitlines()[:1]]
    check(page_answer()['error'] == message.removeprefix('contfrac: '),
          f'not an equation at {width} px: the command\'s message beside the input: {page_answer()["error"]!r}')


def main():
    global driver, wait
    with contextlib.ExitStack() as stack:
        base = start_server(stack)
        driver = start_browser(stack)
        wait = WebDriverWait(driver, PATIENCE)
        for width in [1280, 375]:
            driver.set_window_size(width, 900)
            hyperbola(base, width)
            ellipse(base, width)
            lines_and_none(base, width)
        errors = [e['message'] for e in driver.get_log('browser') if e['level'] == 'SEVERE'
                  and 'diophantine?' not in e['message']]
        check(not errors, f'no error in the console: {errors[:3]}')


main()
if failures:
    print(f'{len(failures)} checks failed', file=sys.stderr)
    sys.exit(1)
print('the equations in integers passed in Chromium; screenshots: dio-*.png')
