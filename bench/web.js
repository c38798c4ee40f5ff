// The browser version in headless Chromium, measured: the page's size (each file raw and
// gzipped), the time from navigation to the first frame drawn, and for a run of the menu
// and a run of a duel (both players flying), the browser's CPU (all its processes, share
// of one core), retrace starts shown a second (70.086 expected), the largest gap between
// two of them once the page has settled, and audio blocks filled too late to play.
// The frame figures come from the window host's stats file (--stats, added to the page's
// arguments) read back from the page's file system at exit, and cover the whole run,
// start-up included.
//   node bench/web.js WEB_DIRECTORY [SECONDS]     (BENCH_VERBOSE=1: each stats file too;
//   BENCH_ARGUMENTS="--sync-test 8": more of the program's arguments, split at spaces)
"use strict";
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");
const web = require("../tests/web/support");

const kRefresh = 70.086;
const kMenuReadySeconds = 10;  // the intro card and the title zoom
const kPageFiles = ["index.html", "airbrawl.js", "airbrawl.wasm", "airbrawl.data"];

function pageSizes(directory) {
  return kPageFiles.map((name) => {
    const bytes = fs.readFileSync(path.join(directory, name));
    return { name, raw: bytes.length, gzipped: zlib.gzipSync(bytes, { level: 9 }).length };
  });
}

// Clock ticks of CPU used so far by the descendants of a process: here, the browser's
// processes, which Playwright starts as children of this one.
function descendantTicks(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const fields = fs.readFileSync(`/proc/${entry}/stat`, "utf8").replace(/^.*\) /, "").split(" ");
      children.set(Number(entry), { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {}  // gone meanwhile
  }
  let ticks = 0;
  const pending = [pid];
  while (pending.length) {
    const at = pending.pop();
    if (at !== pid && children.has(at)) ticks += children.get(at).ticks;
    for (const [child, info] of children) if (info.parent === at) pending.push(child);
  }
  return ticks;
}

// Before the page's own script: the stats file asked for, the first drawing timed, and
// every audio block that the page filled after its time to play had come counted.
function instrument(moreArguments) {
  window.bench = { firstFrame: null, audioBlocks: 0, lateAudioBlocks: 0 };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (window.bench.firstFrame === null) window.bench.firstFrame = performance.now();
    return put.apply(this, args);
  };
  let module;
  Object.defineProperty(window, "Module", {
    configurable: true,
    get: () => module,
    set: (value) => {
      module = value;
      module.arguments = [...(module.arguments || []), "--stats", "/stats", ...moreArguments];
    },
  });
  const watch = setInterval(() => {
    const audio = module && module.SDL2 && module.SDL2.audio;
    if (!audio || !audio.scriptProcessorNode) return;
    clearInterval(watch);
    const node = audio.scriptProcessorNode, fill = node.onaudioprocess, context = module.SDL2.audioContext;
    node.onaudioprocess = (event) => {
      window.bench.audioBlocks++;
      if (context.currentTime > event.playbackTime) window.bench.lateAudioBlocks++;
      fill(event);
    };
  }, 10);
}

async function flyDuel(page, seconds) {
  await web.pressKey(page, "F1");
  await page.waitForTimeout(1500);  // the wipe
  for (const end = Date.now() + seconds * 1000; Date.now() < end; ) {
    await page.keyboard.down("ArrowUp");
    await page.keyboard.down("KeyR");
    await page.waitForTimeout(150);
    await web.pressKey(page, "ShiftRight");
    await web.pressKey(page, "ShiftLeft");
    await page.waitForTimeout(200);
    await page.keyboard.up("ArrowUp");
    await page.keyboard.up("KeyR");
    await page.waitForTimeout(450);
  }
  // Held longer than two explosions, during which the duel does not look at Escape.
  await page.keyboard.down("Escape");
  await page.waitForTimeout(2000);
  await page.keyboard.up("Escape");
  await page.waitForTimeout(1000);
}

async function measure(browser, url, name, seconds) {
  const page = await browser.newPage();
  await page.addInitScript(instrument, (process.env.BENCH_ARGUMENTS || "").split(" ").filter(Boolean));
  await page.goto(url);
  await page.waitForFunction(() => window.bench.firstFrame !== null);
  await page.keyboard.type("gi");  // Sound Blaster at 22000 Hz
  await page.waitForTimeout(kMenuReadySeconds * 1000);
  const ticks0 = descendantTicks(process.pid), wall0 = Date.now();
  if (name === "duel") await flyDuel(page, seconds);
  else await page.waitForTimeout(seconds * 1000);
  const ticks1 = descendantTicks(process.pid), wall1 = Date.now();
  await web.pressKey(page, "F10");
  await page.waitForFunction(() => /exit code/.test(document.getElementById("status").textContent));
  const result = await page.evaluate(() => ({
    stats: FS.readFile("/stats", { encoding: "utf8" }),
    firstFrame: window.bench.firstFrame,
    audioBlocks: window.bench.audioBlocks,
    lateAudioBlocks: window.bench.lateAudioBlocks,
  }));
  await page.close();
  if (process.env.BENCH_VERBOSE) console.log(result.stats);
  const stats = Object.fromEntries(result.stats.trim().split("\n").map((line) => line.split(" ")));
  const ticksPerSecond = 100;  // USER_HZ on Linux
  return {
    name,
    cpu: (100 * (ticks1 - ticks0)) / ticksPerSecond / ((wall1 - wall0) / 1000),
    shown: (Number(stats.shown) - 1) / Number(stats.seconds),
    largestGap: Number(stats.largest_settled_gap_ms),
    audioBlocks: result.audioBlocks,
    lateAudioBlocks: result.lateAudioBlocks,
    firstFrame: result.firstFrame,
  };
}

async function main() {
  const directory = process.argv[2] || "build/web";
  const seconds = Number(process.argv[3] || process.env.BENCH_SECONDS || 60);
  const server = await web.serve(directory);
  const browser = await web.launch();
  try {
    const more = process.env.BENCH_ARGUMENTS ? `, with ${process.env.BENCH_ARGUMENTS}` : "";
    console.log(`Airbrawl in headless Chromium ${browser.version()}, ${new Date().toISOString().slice(0, 16)} UTC, ${seconds} s each${more}:`);
    for (const file of pageSizes(directory))
      console.log(`  ${file.name.padEnd(14)} ${(file.raw / 1024).toFixed(1).padStart(8)} KiB, gzipped ${(file.gzipped / 1024).toFixed(1).padStart(8)} KiB`);
    for (const name of ["menu", "duel"]) {
      const run = await measure(browser, server.url, name, seconds);
      console.log(
        `  ${run.name}: CPU ${run.cpu.toFixed(1)}% of one core, shown ${run.shown.toFixed(3)}/s ` +
          `(${kRefresh} expected), largest gap ${run.largestGap.toFixed(1)} ms, ` +
          `late audio blocks ${run.lateAudioBlocks} of ${run.audioBlocks}, first frame ${run.firstFrame.toFixed(0)} ms after navigation`,
      );
    }
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.error(`bench/web.js: ${error.message}`);
  process.exit(1);
});
