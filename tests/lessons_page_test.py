#!/usr/bin/python3
"""The page's lessons in headless Chromium, driven by WebDriver: the student mode of the
working tables and the worksheet page.

    lessons_page_test.py CONTFRAC [SHOTS]

starts `CONTFRAC serve --port 0`; at 1280 and 375 px it hides the rows of a working table
from row k, types a wrong entry and sees it marked, types the right ones (taken from the
command's own JSON) and sees the row revealed, the next one asked for and the number line
drawn with more; on the worksheet page it checks that a seed gives the command's sheet and
key, a seed the same sheet and another seed another, and that printing (emulated through
CDP) hides the controls and puts the key after a page break. Screenshots go to SHOTS (the
working directory by default). Exit status 77 (skipped) when Chromium, chromedriver or
selenium are missing; the server and the browser are ended whatever fails.
"""
import base64
import contextlib
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select, WebDriverWait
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
                 f'--user-data-dir={stack.enter_context(tempfile.TemporaryDirectory(prefix="lessons_test_profile_"))}',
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


def student_table(caption):
    """The student box of the table with that caption."""
    return driver.execute_script("""
        const t = [...document.querySelectorAll('table')].find((t) => t.caption && t.caption.textContent === arguments[0]);
        return t ? t.closest('.student') : null;""", caption)


def shown_rows(box):
    """The k of each row shown, the row being typed left out."""
    return driver.execute_script("""
        return [...arguments[0].querySelectorAll('tbody tr')].filter((r) => !r.hidden && !r.classList.contains('student-row'))
          .map((r) => r.cells[0].textContent);""", box)


def entries(box):
    return box.find_elements(By.CSS_SELECTOR, 'tr.student-row input.student-entry')


def marks(box):
    """Each entry of the row being typed: 'right', 'wrong' or ''."""
    return driver.execute_script("""
        return [...arguments[0].querySelectorAll('tr.student-row input')].map((i) =>
          i.classList.contains('right') ? 'right' : i.classList.contains('wrong') ? 'wrong' : '');""", box)


def given_away(box, k):
    """The rows of the other tables of the answers shown for convergents c_k and after."""
    return driver.execute_script("""
        return [...document.querySelectorAll('#answers tr[data-k]')].filter((r) => !arguments[0].contains(r) &&
          Number(r.dataset.k) >= arguments[1] && r.getClientRects().length > 0)
          .map((r) => `${r.closest('table').caption?.textContent}: ${r.dataset.k}`);""", box, k)


def others_shown(box):
    """The rows of the other tables shown, by k."""
    return driver.execute_script("""
        return [...document.querySelectorAll('#answers tr[data-k]')].filter((r) => !arguments[0].contains(r) &&
          r.getClientRects().length > 0).length;""", box)


def chosen_in(picture, k):
    return driver.execute_script(
        "return !!document.querySelector(`#${arguments[0]} [data-k='${arguments[1]}'].chosen`)", picture, str(k))


GROWING = MARKING = ['picture-number-line', 'picture-error', 'picture-lattice']


def answers_text():
    """The answers and the pictures as shown."""
    return driver.execute_script("return document.getElementById('answers').innerText + document.getElementById('pictures').innerText")


def expansions_shown():
    """The expansion lines shown, and the TeX of the nested fractions shown."""
    return driver.execute_script("""
        const shown = (e) => e.getClientRects().length > 0;
        return [[...document.querySelectorAll('#answers p.expansion')].filter(shown).map((e) => e.textContent),
                [...document.querySelectorAll('#answers .math')].filter(shown).map((e) => e.querySelector('annotation')?.textContent ?? '')
                  .filter((t) => t.includes('cfrac'))];""")


def copies(base):
    """What the CSV and LaTeX copies of each table shown in the answers put on the clipboard."""
    driver.execute_cdp_cmd('Browser.grantPermissions', {'origin': base.rstrip('/'),
                           'permissions': ['clipboardReadWrite', 'clipboardSanitizedWrite']})
    taken = []
    for button in driver.find_elements(By.CSS_SELECTOR, '#answers .table-tools button'):
        if button.text not in ('CSV', 'LaTeX') or not button.is_displayed():
            continue
        # Emptied and waited on first, so that the text read is this click's.
        driver.execute_async_script("navigator.clipboard.writeText('').then(() => arguments[0](), () => arguments[0]())")
        button.click()
        try:
            wait.until(lambda d: button.text in ('copied', 'copy refused'))
        except TimeoutException:
            check(False, 'a copy button says it copied')
            continue
        taken.append(driver.execute_async_script('navigator.clipboard.readText().then(arguments[0], (e) => arguments[0](String(e)))'))
    return '\n'.join(taken)


def as_typed(terms, k):
    """The expansion and the nested fraction of the first k terms, the rest to be typed."""
    a = [str(t) for t in terms[:k]]
    tex = (a[:7][-1]) + ' + \\cfrac{1}{\\ddots}'
    for t in reversed(a[:7][:-1]):
        tex = f'{t} + \\cfrac{{1}}{{{tex}}}'
    return [['[' + a[0] + '; ' + ''.join(f'{t}, ' for t in a[1:]) + '…]'], [tex]]


def type_row(box, values):
    for entry, value in zip(entries(box), values):
        entry.send_keys(value)


def practise(url, caption, k, rows, width, name, terms, secrets=(), growing=GROWING):
    """Hides the table's rows from k, types rows k and k + 1 (the command's rows), a wrong entry
    first, and checks the marks, the rows revealed and the number line growing; the expansion
    and the nested fraction show the terms of the rows shown alone, and no secret (a text of
    the answers that gives away a row still hidden) is shown until every row is."""
    GROWING = growing
    driver.set_window_size(width, 900)
    driver.get(url)
    settle()
    box = student_table(caption)
    if not check(box is not None, f'{name}: a student bar above the table {caption!r}'):
        return
    whole = {p: drawn(p) for p in GROWING}
    rows_before = others_shown(box)
    whole_expansion = expansions_shown()
    for secret in secrets:
        check(secret in answers_text(), f'{name}: {secret!r} in the answers before any row is hidden')
    start = box.find_element(By.CSS_SELECTOR, '.student-from')
    start.clear()
    start.send_keys(str(k))
    box.find_element(By.CSS_SELECTOR, '.student-hide').click()
    check(shown_rows(box) == [str(i) for i in range(k)], f'{name}: rows 0 to {k - 1} shown, got {shown_rows(box)}')
    check(len(entries(box)) == len(rows[k]), f'{name}: an entry for each of the {len(rows[k])} columns asked for')
    hidden = {p: drawn(p) for p in GROWING}
    for p in GROWING:
        check(hidden[p] < whole[p], f'{name}: {p} drawn with the rows shown alone ({hidden[p]} shapes of {whole[p]})')
    # No other table gives away the rows still hidden: the convergents beside the working.
    check(not given_away(box, k), f'{name}: the other tables show no row from c{k} on: {given_away(box, k)}')
    # Nor does anything else in the answer: the expansion and the nested fraction hold the
    # terms of the rows shown, the Pell solutions and the period written out wait.
    check(expansions_shown() == as_typed(terms, k), f'{name}: the expansion of the rows shown, {as_typed(terms, k)}, got {expansions_shown()}')
    copied = copies(url.split('?')[0])
    for secret in secrets:
        check(secret not in answers_text(), f'{name}: {secret!r} kept out of sight while rows are hidden')
        check(secret not in copied, f'{name}: {secret!r} kept out of the copies of the tables while rows are hidden')
    # A convergent chosen in the table stays marked in the pictures drawn again.
    box.find_element(By.CSS_SELECTOR, f'tbody tr[data-k="{k - 1}"] td').click()
    # A wrong entry, one that the answer does not begin with: its first digit changed.
    first = entries(box)[0]
    right = str(rows[k][0])
    wrong = ('2' if right[0] == '1' else '1') + right[1:]
    first.send_keys(wrong)
    check(marks(box)[0] == 'wrong', f'{name}: {wrong} marked wrong at once, where {right} is right')
    check(first.get_attribute('aria-invalid') == 'true', f'{name}: a wrong entry is aria-invalid')
    check(shown_rows(box) == [str(i) for i in range(k)], f'{name}: a wrong entry reveals nothing')
    shot(f'r3-student-{name}-wrong.png', width)
    first.clear()
    type_row(box, [str(v) for v in rows[k][:-1]])
    check(marks(box)[:-1] == ['right'] * (len(rows[k]) - 1) and marks(box)[-1] == '',
          f'{name}: the right entries accepted, the row not yet revealed: {marks(box)}')
    check(shown_rows(box) == [str(i) for i in range(k)], f'{name}: a row half typed reveals nothing')
    type_row(box, [''] * (len(rows[k]) - 1) + [str(rows[k][-1])])
    check(shown_rows(box) == [str(i) for i in range(k + 1)], f'{name}: row {k} revealed once right, got {shown_rows(box)}')
    grown = {p: drawn(p) for p in GROWING}
    for p in GROWING:
        check(grown[p] > hidden[p], f'{name}: {p} grows with row {k} ({hidden[p]} → {grown[p]} shapes)')
    check(not given_away(box, k + 1), f'{name}: the other tables show no row from c{k + 1} on: {given_away(box, k + 1)}')
    check(expansions_shown() == as_typed(terms, k + 1), f'{name}: the expansion grows with row {k}, got {expansions_shown()}')
    for p in MARKING:
        check(chosen_in(p, k - 1), f'{name}: c{k - 1}, chosen, still marked in {p} drawn again')
    if k + 1 < len(rows):
        check(len(entries(box)) == len(rows[k]), f'{name}: row {k + 1} asked for next')
        check(marks(box) == [''] * len(rows[k]), f'{name}: the next row starts unmarked')
        type_row(box, [str(v) for v in rows[k + 1]])
        check(shown_rows(box) == [str(i) for i in range(k + 2)], f'{name}: row {k + 1} revealed in turn')
        for p in GROWING:
            check(drawn(p) >= grown[p], f'{name}: {p} keeps what it drew')
    shot(f'r3-student-{name}.png', width)
    box.find_element(By.CSS_SELECTOR, '.student-show').click() if box.find_elements(By.CSS_SELECTOR, '.student-show:not([hidden])') else None
    for p in GROWING:
        check(drawn(p) == whole[p], f'{name}: every row shown again, {p} whole again')
    check(others_shown(box) == rows_before, f'{name}: every row of the other tables shown again')
    check(expansions_shown() == whole_expansion, f'{name}: the expansion whole again, got {expansions_shown()}')
    for secret in secrets:
        check(secret in answers_text(), f'{name}: {secret!r} shown again with every row')


def student(base):
    steps = command_json('sqrt', '61', '--steps')[0]['steps']
    # √61: T = 11, the solution (29718, 3805) of −1 is c10, the fundamental one of +1 c21.
    pell = command_json('pell', '61', '--negative')[0]
    minus, plus = pell['negative'][0], pell['solutions'][0]
    practise(f'{base}?kind=sqrt&q=61', 'one period of √61, step by step', 2,
             [[s['P'], s['Q'], s['a'], s['p'], s['q'], s['norm']] for s in steps], 1280, 'sqrt61',
             [s['a'] for s in steps], [str(minus['x']), str(minus['y']), str(plus['x']), '( 1 4 3 1 2 2 1 3 4 1 14 )'],
             GROWING + ['picture-topograph'])
    euclid = command_json('rational', '355/113', '--steps')[0]['steps']
    practise(f'{base}?kind=number&q=355%2F113', 'Euclid\'s divisions of 355/113', 1,
             [[s['a'], s['p'], s['q']] for s in euclid], 375, 'euclid355-375', [s['a'] for s in euclid], ['355 / 113 = 3 7 16'])
    line = command_json('real', 'sqrt(2)', '--terms', '20')[0]
    p, q, pp, qq, convs = 1, 0, 0, 1, []
    for a in line['terms']:
        p, q, pp, qq = a * p + pp, a * q + qq, p, q
        convs.append([a, p, q])
    practise(f'{base}?kind=number&q=sqrt(2)', 'the convergents pₖ/qₖ', 3, convs, 1280, 'convergents-sqrt2', line['terms'])


def sheet_text():
    """The sheet on the page written as the command writes it."""
    return driver.execute_script("""
        const lis = (id) => [...document.getElementById(id).children];
        let s = document.getElementById('sheet-title').textContent + '\\n\\n';
        // Each item typeset keeps its text form, which a copy takes.
        const text = (e) => e.querySelector('.typeset')?.dataset.text ?? e.textContent;
        lis('questions').forEach((li, i) => { s += `${i + 1}. ${text(li)}\\n`; });
        s += '\\nAnswers\\n\\n';
        lis('answers').forEach((li, i) => {
          s += `${i + 1}. ${li.querySelector('.answer-text').dataset.text}\\n`;
          for (const w of li.querySelectorAll('.working li')) s += `   ${text(w)}\\n`;
        });
        return s;""")


def made():
    """Waits for the sheet asked for (choose() clears the status line first); its text."""
    try:
        wait.until(lambda d: d.execute_script(
            "return document.getElementById('sheet-status').textContent.startsWith('Made') || document.getElementById('sheet-error').textContent !== ''"))
    except TimeoutException:
        check(False, 'a sheet is made')
    return sheet_text()


def choose(seed=None, count=None, difficulty=None, exercises=None):
    if exercises is not None:
        for box in driver.find_elements(By.CSS_SELECTOR, 'input[name=exercise]'):
            if box.is_selected() != (box.get_attribute('value') in exercises):
                box.click()
    if difficulty is not None:
        Select(driver.find_element(By.ID, 'difficulty')).select_by_value(difficulty)
    for name, value in (('seed', seed), ('count', count)):
        if value is not None:
            box = driver.find_element(By.ID, name)
            box.clear()
            box.send_keys(str(value))
    driver.execute_script("document.getElementById('sheet-status').textContent = ''")
    driver.find_element(By.ID, 'make').click()


def displayed(selector):
    return driver.execute_script("const e = document.querySelector(arguments[0]); return !!e && getComputedStyle(e).display !== 'none';", selector)


def typeset_sheet():
    """Each exercise, answer and line of working typeset by KaTeX from the command's LaTeX: the
    TeX of each formula on the page is a $…$ span of it (a line of working whole, its & of
    alignment left out), none is an error; a copy of the sheet takes the text forms."""
    sheet = command_json('worksheet', '--seed', '7', '--count', '6')[0]
    want = [e['question_latex'].split('$')[1::2] for e in sheet['exercises']]
    for e in sheet['exercises']:
        want.append(e['answer_latex'].split('$')[1::2])
        want += [[line.replace('&', '')] for line in e['working_latex']]
    got = driver.execute_script("""
        return [...document.querySelectorAll('#questions > li, #answers > li > .answer-text, #answers .working li')].map((e) =>
          [...e.querySelectorAll('.katex annotation')].map((a) => a.textContent));""")
    check(got == want, f'the sheet and key typeset from the command\'s LaTeX: {[(g, w) for g, w in zip(got, want) if g != w][:3]}, {len(got)} formulas where {len(want)}')
    check(not driver.find_elements(By.CSS_SELECTOR, '.worksheet .katex-error'), 'no formula of the sheet in error')
    copied = driver.execute_script("""
        const range = document.createRange();
        range.selectNodeContents(document.getElementById('questions'));
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        const event = new ClipboardEvent('copy', { clipboardData: new DataTransfer(), bubbles: true, cancelable: true });
        document.dispatchEvent(event);
        getSelection().removeAllRanges();
        return event.clipboardData.getData('text/plain');""")
    check(copied == '\n'.join(e['question'] for e in sheet['exercises']), f'a copy of the questions takes their text: {copied!r}')


def worksheet(base):
    for width in (1280, 375):
        driver.set_window_size(width, 900)
        driver.get(f'{base}worksheet.html?seed=7&count=6')
        first = made()
        check(first == command_text('worksheet', '--seed', '7', '--count', '6'),
              f'{width} px: the sheet and key of seed 7 are the command\'s:\n{first}')
        choose(seed=8)
        other = made()
        check(other != first and other == command_text('worksheet', '--seed', '8', '--count', '6'),
              f'{width} px: seed 8, another sheet, the command\'s')
        choose(seed=7)
        check(made() == first, f'{width} px: seed 7 again, the same sheet')
        check(driver.execute_script('return document.documentElement.scrollWidth <= window.innerWidth'),
              f'{width} px: the sheet fits the width')
        shot(f'r3-worksheet-{width}.png', width)
    typeset_sheet()
    choose(seed=2024, count=4, difficulty='hard', exercises=['fraction', 'equation'])
    chosen = made()
    check(chosen == command_text('worksheet', '--seed', '2024', '--count', '4', '--difficulty', 'hard',
                                 '--exercises', 'fraction,equation'),
          f'the exercises, difficulty, count and seed chosen give the command\'s sheet:\n{chosen}')
    check('seed=2024' in driver.current_url, 'the choice is in the link')
    driver.refresh()
    check(made() == chosen, 'the link reloaded gives the same sheet')
    # Printed: the sheet on its own pages, the key after a page break, no controls; a sheet
    # short enough that sheet and key would share a page without the break.
    choose(seed=3, count=2, difficulty='easy', exercises=['period', 'pell'])
    made()
    # Printed: the sheet on its own pages, the key after a page break, no controls.
    check(displayed('.controls') and displayed('header'), 'on screen the controls are shown')
    check(driver.execute_script("return getComputedStyle(document.getElementById('key')).breakBefore") != 'page',
          'on screen no page break before the key')
    driver.execute_cdp_cmd('Emulation.setEmulatedMedia', {'media': 'print'})
    try:
        check(not displayed('.controls') and not displayed('header') and not displayed('footer'),
              'printed: no controls, header or footer')
        check(driver.execute_script("return getComputedStyle(document.getElementById('key')).breakBefore") == 'page',
              'printed: the key after a page break')
        check(driver.execute_script("return getComputedStyle(document.getElementById('sheet')).breakBefore") != 'page',
              'printed: the sheet begins the first page')
        check(displayed('#sheet') and displayed('#key'), 'printed: the sheet and the key')
        shot('r3-worksheet-print.png', 1280)
        # On paper: the two exercises on a page, and the key on the next one.
        pdf = base64.b64decode(driver.execute_cdp_cmd('Page.printToPDF', {'printBackground': False})['data'])
        pages = len(re.findall(rb'/Type\s*/Page(?!s)', pdf))
        check(pages == 2, f'printed: the sheet on one page, the key on the next ({pages} pages)')
    finally:
        driver.execute_cdp_cmd('Emulation.setEmulatedMedia', {'media': ''})
    choose(count=101)
    wait.until(lambda d: d.find_element(By.ID, 'sheet-error').text != '')
    check('--count must be at most 100' in driver.find_element(By.ID, 'sheet-error').text,
          'a count over 100 is refused with the command\'s words')
    driver.get(base)
    link = driver.find_element(By.ID, 'worksheet-link')
    check(link.get_attribute('href') == f'{base}worksheet.html', 'the page links to the worksheets')


def main():
    global driver, wait
    with contextlib.ExitStack() as stack:
        base = start_server(stack)
        driver = start_browser(stack)
        wait = WebDriverWait(driver, PATIENCE)
        student(base)
        worksheet(base)
        errors = [e['message'] for e in driver.get_log('browser') if e['level'] == 'SEVERE'
                  and 'worksheet?' not in e['message']]
        check(not errors, f'no error in the console: {errors[:3]}')


main()
if failures:
    print(f'{len(failures)} checks failed', file=sys.stderr)
    sys.exit(1)
print('the lessons passed in Chromium; screenshots: r3-student-*.png r3-worksheet-*.png')
