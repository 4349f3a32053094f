#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""dulo517-dashboard in headless Chromium: the line page's figures, a unit's
page reached by its link, its certificate downloaded, a control chart's
pictures shown, and not one message on the browser's console (a style or
script the Content-Security-Policy blocked would be one); a screenshot of
the line page taken on the way.

Usage: DashboardBrowserTest.py BIN_DIR PLAN SCREENSHOT.png
Exits 77 (skipped) when Chromium, its driver or Selenium is missing, unless
DULO517_REQUIRE_BROWSER=1, when that fails the test."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77


def missing(what):
    if os.environ.get("DULO517_REQUIRE_BROWSER") == "1":
        sys.exit(f"FAIL: {what} is missing (scripts/install-packages --test)")
    print(f"{what} is missing: browser test skipped")
    sys.exit(SKIPPED)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
except ImportError:
    missing("python3-selenium")
for program in ("chromium", "chromedriver"):
    if shutil.which(program) is None:
        missing(program)

bin_dir, plan, screenshot = sys.argv[1:4]
work = tempfile.mkdtemp()
env = dict(os.environ, XDG_DATA_HOME=f"{work}/data", XDG_CONFIG_HOME=f"{work}/config",
           XDG_STATE_HOME=f"{work}/state", QT_QPA_PLATFORM="offscreen")
database = f"sqlite:{work}/results.sqlite"
ctl = [f"{bin_dir}/dulo517ctl-sim"]


def test_unit(serial, *bench):
    subprocess.run(ctl + ["--unit", serial, *bench, "test", plan, "--serial", serial,
                          "--database", database], env=env, stdout=subprocess.DEVNULL)


for number in range(1, 9):
    test_unit(f"D517-{number:06d}")
test_unit("D517-000009", "--fault", "dac-bit=3")
test_unit("D517-000009")
listing = subprocess.run(ctl + ["results", "--serial", "D517-000001", "--format", "json",
                                "--database", database], env=env, check=True,
                         capture_output=True, text=True).stdout
run_id = listing.split('"run_id":"')[1].split('"')[0]
subprocess.run(ctl + ["report", run_id, "--output", f"{work}/issued.pdf", "--database",
                      database], env=env, check=True, stdout=subprocess.DEVNULL)

server = subprocess.Popen([f"{bin_dir}/dulo517-dashboard", "--database", database, "--listen",
                           "127.0.0.1:0"], env=env, stdout=subprocess.PIPE, text=True)
browser = None
try:
    started = server.stdout.readline()
    base = started.strip().rsplit(" ", 1)[-1].rstrip("/")
    assert base.startswith("http://127.0.0.1:"), started

    downloads = f"{work}/downloads"
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--window-size=1280,1100", "--disable-dev-shm-usage"):
        options.add_argument(argument)
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    browser = webdriver.Chrome(service=Service(shutil.which("chromedriver")),
                               options=options)
    browser.set_page_load_timeout(30)

    browser.get(f"{base}/?include=engineering,simulated")
    figures = browser.find_element(By.ID, "figures").text
    # Nine units, one failed at first: 8 of 9 passed the first time.
    assert "88.9 %" in figures and "100.0 %" in figures, figures
    browser.save_screenshot(screenshot)

    browser.find_element(By.LINK_TEXT, "D517-000001").click()
    assert browser.find_element(By.TAG_NAME, "h1").text == "Unit D517-000001"
    browser.find_element(By.PARTIAL_LINK_TEXT, "Certificate, issue 1").click()
    pdf = f"{downloads}/" + "DULO517-" + "-".join(
        run_id.replace("-", "").upper()[i:i + 4] for i in range(0, 32, 4)) + ".pdf"
    for _ in range(100):
        if os.path.exists(pdf):
            break
        time.sleep(0.1)
    with open(pdf, "rb") as downloaded, open(f"{work}/issued.pdf", "rb") as issued:
        assert downloaded.read(4) == b"%PDF", "the download is no PDF"
        assert len(issued.read()) > 0

    # A control chart and its histogram, drawn inline as the page's width
    # allows.
    browser.get(f"{base}/chart/DULO-517%20production%20test/transfer.gain"
                "?include=engineering,simulated")
    charts = browser.find_elements(By.CSS_SELECTOR, "figure.chart svg")
    assert len(charts) == 2, charts
    for chart in charts:
        assert 0 < chart.size["width"] <= 760 and chart.size["height"] > 0, chart.size

    messages = browser.get_log("browser")
    assert not messages, f"console: {messages}"
    print("browser test: ok")
finally:
    if browser is not None:
        browser.quit()
    server.terminate()
    server.wait()
    shutil.rmtree(work, ignore_errors=True)
