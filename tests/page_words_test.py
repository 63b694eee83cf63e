#!/usr/bin/python3
"""The page's words in headless Chromium, driven by WebDriver: each count agrees with its noun,
a count over its field's cap is said beside the field, and the status line of an answer cut
short says what cut it.

    page_words_test.py CONTFRAC [SHOTS]

starts `CONTFRAC serve --port 0` and one with a time limit of 10 s; asks the questions whose
answers count one thing (1 term, 1 radicand, 1 value of k, 1 exercise …) and checks that no
count of one takes a plural noun; types counts over each cap into the solutions field of each
kind it serves; and stops a real number whose second term is never certain by the limit and by
Cancel. Screenshots go to SHOTS (the working directory by default). Exit status 77 (skipped)
when Chromium, chromedriver or selenium are missing; the servers and the browser are ended
whatever fails.
"""
import contextlib
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

SKIP = 77
try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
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


def start_server(stack, limit=600):
    server = subprocess.Popen([CONTFRAC, 'serve', '--port', '0', '--time-limit', str(limit)],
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
                 f'--user-data-dir={stack.enter_context(tempfile.TemporaryDirectory(prefix="words_test_profile_"))}',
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


def shot(name, width=1280):
    driver.set_window_size(width, 900)
    height = driver.execute_script('return document.documentElement.scrollHeight')
    driver.set_window_size(width, min(height + 120, 8000))
    driver.execute_async_script('requestAnimationFrame(() => requestAnimationFrame(arguments[0]))')
    driver.save_screenshot(os.path.join(SHOTS, name))
    driver.set_window_size(width, 900)


def page_text():
    """The status line, the answers and the pictures as shown."""
    return driver.execute_script(
        "return ['status', 'answers', 'pictures', 'sheet-status'].map((id) => document.getElementById(id)?.innerText ?? '').join('\\n')")


def status():
    return driver.find_element(By.ID, 'status').text


def solutions_note():
    """The note beside the solutions field, None when there is none."""
    return driver.execute_script("return document.getElementById('solutions-note')?.textContent ?? null")


def waited(condition, what):
    """Waits for the condition; a hang past the deadline is a failure, reported."""
    try:
        wait.until(condition)
        return True
    except TimeoutException:
        return check(False, what)


# A count of one with a plural noun, or of none with a singular one.
NOUNS = {'term': 'terms', 'solution': 'solutions', 'class': 'classes', 'value': 'values', 'radicand': 'radicands',
         'approximation': 'approximations', 'step': 'steps', 'member': 'members', 'exercise': 'exercises', 'digit': 'digits', 'row': 'rows'}
WRONG = re.compile(r'(?<![\d.,])(?:1 (?:' + '|'.join(NOUNS.values()) + r')|0 (?:' + '|'.join(NOUNS) + r'))\b')

# Questions whose answers count exactly one thing, and the words that say it.
COUNTS = [
    ({'kind': 'number', 'q': '7/1'}, ['expansion is finite, 1 term by Euclid', "1 step of Euclid's algorithm"]),
    ({'kind': 'number', 'q': 'pi', 'terms': '1'}, ['1 term certified: each is shared']),
    ({'kind': 'root', 'q': 'x^3-2', 'terms': '1'}, ['1 term certified by ball arithmetic']),
    ({'kind': 'sqrt', 'q': '5..5'}, ['1 radicand; the longest period']),
    ({'kind': 'equation', 'q': '7, 0..1'}, ['The other 1 value of k is answered below', '1 class of solutions']),
    ({'kind': 'diophantine', 'q': 'x^2 - 2y^2 = 1', 'solutions': '1'}, []),
]


def counts(base):
    for query, words in COUNTS:
        driver.get(f'{base}?{urllib.parse.urlencode(query)}')
        settle()
        text = page_text()
        for w in words:
            check(w in text, f'{query["q"]}: {w!r} said')
        check(not WRONG.findall(text), f'{query["q"]}: a count of one or none agrees with its noun, not {WRONG.findall(text)}')
    driver.get(f'{base}worksheet.html?seed=7&count=1')
    if waited(lambda d: d.find_element(By.ID, 'sheet-status').text.startswith('Made'), 'a sheet of 1 exercise made'):
        check(driver.find_element(By.ID, 'sheet-status').text.endswith(': 1 exercise.'), f'a sheet of 1 exercise: {driver.find_element(By.ID, "sheet-status").text!r}')


# Each kind the solutions field serves, with its cap: an equation in x and y lists the members
# t = −J … J of each family, and holds J to 50.
CAPS = [('sqrt', 1000, ''), ('equation', 1000, ''), ('diophantine', 50, ' members of each family on either side of t = 0')]


def caps(base):
    driver.get(base)
    for kind, cap, why in CAPS:
        driver.execute_script("const k = document.getElementById('kind'); k.value = arguments[0]; k.dispatchEvent(new Event('change'));", kind)
        box = driver.find_element(By.ID, 'solutions')
        for typed, note in [(str(cap + 1), f'at most {cap}{why}: {cap} are asked for'), ('1000', '' if cap >= 1000 else f'at most {cap}{why}: {cap} are asked for'),
                            ('0', 'not a count of 1 or more: 3 are asked for'), ('7', '')]:
            box.clear()
            box.send_keys(typed)
            got = solutions_note()
            check(got == note, f'{kind}, {typed} solutions typed: the note {note!r}, got {got!r}')
    # Come by a link, the cap is said at once, and the answer lists what it says.
    driver.get(f'{base}?{urllib.parse.urlencode({"kind": "diophantine", "q": "x^2 - 2y^2 = 7", "solutions": "1000"})}')
    settle()
    note = solutions_note()
    check(note == 'at most 50 members of each family on either side of t = 0: 50 are asked for', f'a link asking for 1000: the cap said, got {note!r}')
    check('The members of t = −50 … 50 of each family' in page_text(), 'the members t = −50 … 50 listed')
    shot('h-page2-solutions-cap.png', 375)


# STUCK is 2^-10^7 / 3 written so that no exact rule finds it: its a0 = 0 is certain from a
# ball of 64 bits, in a tenth of a second; its a1 = 3·2^10^7, a last term, never is, and the
# balls double up to 1.6·10^8 bits, minutes of work on any machine, far past the 10 s limit.
STUCK = '(1/3+sin(pi))*exp(-10^7*log(2))'


def stopped(limited, base):
    driver.get(f'{limited}?{urllib.parse.urlencode({"kind": "number", "q": STUCK})}')
    settle()
    said = status()
    check(re.fullmatch(r'Stopped by the time limit after \d+\.\d s: the 1 term certified before it is shown\.', said),
          f'stopped by the limit, the status says so: {said!r}')
    text = page_text()
    check('the convergent of the 1 term certified' in text, 'the convergent of the 1 term certified')
    check(not WRONG.findall(text), f'{STUCK}: counts agree with their nouns, not {WRONG.findall(text)}')
    shot('h-page2-stopped-limit.png')
    # Not a term certain at the highest precision tried: the cap is named, not an answer.
    driver.get(f'{base}?{urllib.parse.urlencode({"kind": "number", "q": "sin(pi)"})}')
    settle()
    check(re.fullmatch(r'Stopped by the precision cap of the certification after \d+\.\d s: no term could be certified\.', status()),
          f'sin(pi): the status names the cap: {status()!r}')
    # Cancelled, it says that, and never that it answered.
    driver.get(f'{base}?{urllib.parse.urlencode({"kind": "number", "q": STUCK})}')
    if not waited(lambda d: '1 term certified so far' in status(), f'{STUCK}: its first term certified while it runs'):
        return
    driver.find_element(By.ID, 'cancel').click()
    if waited(lambda d: 'Cancelled before the answer' in d.find_element(By.ID, 'answers').text, f'{STUCK}: kept once cancelled'):
        check(status() == 'Cancelled: the computation was ended.', f'cancelled, the status says so: {status()!r}')


# √SLOW's period is near 10^17: pell --regulator runs through it for days on any machine, far
# past the limit, while sqrt writes its first terms at once.
SLOW = '1000000000000000000000000000000007'


def period_cut(limited):
    first = [str(t) for t in command_json('real', f'sqrt({SLOW})', '--terms', '40')[0]['terms']]
    driver.get(f'{limited}?{urllib.parse.urlencode({"kind": "sqrt", "q": SLOW})}')
    settle()
    text = page_text()
    check(driver.find_element(By.ID, 'q-error').text == '', f'sqrt {SLOW}: no refusal, got {driver.find_element(By.ID, "q-error").text!r}')
    check(f'The period of √{SLOW} was not found within the time limit' in text and 'The period is cut off' in text,
          f'sqrt {SLOW}: the period said cut off by the limit: {text[:600]!r}')
    shown = driver.execute_script("return document.querySelector('#answers p.expansion')?.textContent ?? ''")
    check(shown.startswith(f'[{first[0]}; {", ".join(first[1:])}, '), f'sqrt {SLOW}: the terms that arrived, the command\'s: {shown[:200]!r}')
    rows = driver.execute_script("return document.querySelectorAll('#answers table tbody tr[data-k]').length")
    check(rows >= len(first), f'sqrt {SLOW}: their convergents listed ({rows} rows)')
    check(re.fullmatch(rf'Stopped by the time limit after \d+\.\d s: the first \d+ terms of √{SLOW}, before its period ends, are shown\.', status()),
          f'sqrt {SLOW}: the status says what stopped it: {status()!r}')
    check('not drawn' in text and 'was not found within the time limit' in text.split("Conway's topograph")[-1], f'sqrt {SLOW}: the topograph left out, and why')
    shot('h-page2-period-cut.png')


def main():
    global driver, wait
    with contextlib.ExitStack() as stack:
        base = start_server(stack)
        limited = start_server(stack, 10)
        driver = start_browser(stack)
        wait = WebDriverWait(driver, PATIENCE)
        counts(base)
        caps(base)
        stopped(limited, base)
        period_cut(limited)
        errors = [e['message'] for e in driver.get_log('browser') if e['level'] == 'SEVERE'
                  and '/api/' not in e['message']]
        check(not errors, f'no error in the console: {errors[:3]}')


main()
if failures:
    print(f'{len(failures)} checks failed', file=sys.stderr)
    sys.exit(1)
print('the page\'s words passed in Chromium; screenshots: h-page2-*.png')
