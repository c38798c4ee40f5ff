// bench-snapshot as the browser build makes it, run by headless Chromium on a page of its own
// and printing the benchmark's one line, the browser's version and the clock's step before it.
// The page is cross-origin isolated, which gives performance.now() its finest step (5 us in
// Chromium, 100 us otherwise): the benchmark's clock is that one.
//   node bench/web_snapshot.js DIRECTORY     (DIRECTORY holds bench-snapshot.js and .wasm)
"use strict";
const web = require("../tests/web/support");

const kPageName = "bench-snapshot.html";
const kIsolation = { "Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp" };
const kLongestRunMs = 10 * 60 * 1000;  // the benchmark takes well under a minute

// The benchmark's output reaches the console line by line; its end comes through onExit.
const kPage = `<!doctype html>
<meta charset="utf-8">
<title>bench-snapshot</title>
<script>
var Module = {
  print: (line) => console.log(line),
  printErr: (line) => console.error(line),
  onExit: (code) => { window.benchExit = code; },
  onAbort: (what) => { window.benchExit = "aborted: " + what; },
};
</script>
<script src="bench-snapshot.js"></script>
`;

// The smallest step performance.now() takes on the page, in microseconds.
function clockStep(page) {
  return page.evaluate(() => {
    let step = Infinity;
    for (let last = performance.now(), seen = 0; seen < 200; ) {
      const now = performance.now();
      if (now === last) continue;
      step = Math.min(step, now - last);
      last = now;
      seen++;
    }
    return step * 1000;
  });
}

async function main() {
  const directory = process.argv[2] || "build/web-wasm";
  const server = await web.serve(directory);
  const browser = await web.launch();
  try {
    const page = await browser.newPage();
    const lines = [];
    page.on("console", (message) => lines.push(message.text()));
    // A benchmark that cannot load or throws past its end never says so through onExit.
    const failed = new Promise((_, reject) => {
      page.on("pageerror", (error) => reject(new Error(`page error: ${error.message}`)));
      page.on("response", (response) => {
        const own = response.url().includes("bench-snapshot.");
        if (own && response.status() >= 400) reject(new Error(`${response.url()}: HTTP ${response.status()}`));
      });
    });
    failed.catch(() => {});  // seen by the race below, whenever it comes
    await page.route(server.url + kPageName, (route) =>
      route.fulfill({ status: 200, contentType: "text/html", headers: kIsolation, body: kPage }),
    );
    await page.goto(server.url + kPageName);
    const isolated = await page.evaluate(() => self.crossOriginIsolated);
    const step = await clockStep(page);
    await Promise.race([
      page.waitForFunction(() => window.benchExit !== undefined, null, { timeout: kLongestRunMs, polling: 500 }),
      failed,
    ]);
    const exit = await page.evaluate(() => window.benchExit);
    console.log(
      `headless Chromium ${browser.version()}, ${isolated ? "cross-origin isolated" : "not isolated"}, ` +
        `clock step ${step.toFixed(1)} us`,
    );
    for (const line of lines) console.log(line);
    if (exit !== 0) throw new Error(`bench-snapshot ended with ${exit}`);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.error(`bench/web_snapshot.js: ${error.message}`);
  process.exit(1);
});
