// The browser version end to end in headless Chromium: the sound dialog answered, the menu
// dot for dot as the headless host draws it, a duel started with F1, the music playing on
// the page's audio, F12's screenshot downloaded, F6 pausing and resuming, and F10 ending the
// program with exit code 0 on the page; then the
// query's options (the sound answer, two bots), a replay played from a URL and from a file handed
// to the page, and what the page says when the program cannot run.
//   node tests/web/page_test.js NATIVE_AIRBRAWL WEB_DIRECTORY
"use strict";
const assert = require("assert");
const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const web = require("./support");

const kDialogFrame = 5;
const kMenuFrame = 690;
// F1 at 701, then the duel's 80-frame wipe; its pictures while both choppers fall unflown.
const kDuelFrames = [790, 800, 810, 820, 830, 840, 850, 860, 870, 880, 890, 900];
// What the falling choppers and the blinking pad lights leave of the duel screen to compare.
const kDuelStillShare = 0.95;

// The headless host's screenshots of the same session: the dialog, the menu, the duel.
function headlessPictures(airbrawl, directory) {
  const script = [
    `${kDialogFrame} screenshot dialog`,
    `${kDialogFrame + 1} type ei`,
    `${kMenuFrame} screenshot menu`,
    "701 down f1",
    "708 up f1",
    ...kDuelFrames.map((frame) => `${frame} screenshot duel-${frame}`),
  ];
  fs.writeFileSync(path.join(directory, "script"), script.join("\n") + "\n");
  try {
    execFileSync(airbrawl, ["--headless", "--script", "script", "--max-frames", `${kDuelFrames.at(-1) + 1}`], {
      cwd: directory,
      stdio: "ignore",
    });
  } catch (error) {
    if (error.status !== 3) throw error;  // the frame guard ends the run
  }
  const picture = (name) => path.join(directory, `${name}.png`);
  return {
    dialog: [picture("dialog")],
    menu: [picture("menu")],
    duel: kDuelFrames.map((frame) => picture(`duel-${frame}`)),
  };
}

// Pages that do not get as far as a player: each says why on the page, in words.
const kStoppedPages = [
  { query: "?sound=Q", status: /exit code 2\b.*--sound/ },
  { query: "", missing: "airbrawl.wasm", status: /could not start.*wasm/ },
  { query: "", missing: "airbrawl.data", status: /could not start.*airbrawl\.data/ },
  { query: "", missing: "airbrawl.js", status: /could not be downloaded \(airbrawl\.js\)/ },
];

// ?sound=EI answers the dialog as --sound EI: the menu comes without a key.
async function checkQueries(browser, url, pictures) {
  const page = await browser.newPage();
  await page.goto(url + "?sound=EI");
  await web.waitForPicture(page, pictures.menu, 60);
  await page.close();
  console.log("ok: ?sound=EI reaches the menu without a key");
  for (const stopped of kStoppedPages) {
    const page = await browser.newPage();
    if (stopped.missing) await page.route(`**/${stopped.missing}`, (route) => route.fulfill({ status: 404 }));
    await page.goto(url + stopped.query);
    const status = await web.statusOf(page);
    assert.match(status, stopped.status, `${stopped.query || stopped.missing}: "${status}"`);
    await page.close();
    console.log(`ok: ${stopped.query || "without " + stopped.missing}: "${status}"`);
  }
}

// Paused, the page waits in the browser's event loop: the title says PAUSED, the page answers
// a question at once and draws the darkened picture, and a second F6 resumes the game.
async function checkPause(page, pictures) {
  const kAnswerMs = 2000;
  await web.pressKey(page, "F6");
  await page.waitForFunction(() => document.title.includes("PAUSED"), null, { timeout: 10000 });
  const seen = await web.canvasDifferences(page, pictures.menu);
  assert.ok(seen.differences > seen.compared / 2, `the picture darkens: ${seen.differences} of ${seen.compared} dots`);
  await page.waitForTimeout(1000);
  const answered = await Promise.race([
    page.evaluate(() => "answered"),
    new Promise((resolve) => setTimeout(() => resolve("busy"), kAnswerMs)),
  ]);
  assert.strictEqual(answered, "answered", "the paused page answers within 2 s");
  await web.pressKey(page, "F6");
  await page.waitForFunction(() => !document.title.includes("PAUSED"), null, { timeout: 10000 });
  await web.waitForPicture(page, pictures.menu, 10);
  console.log("ok: F6 pauses and resumes, and the paused page answers");
}

// ?bot= twice is --bot twice: after F1 on the menu the two bots fly the duel by themselves, and
// within half a minute each chopper has been seen away from where it would fall unflown.
async function checkBots(browser, url, pictures) {
  const page = await browser.newPage();
  await page.goto(url + "?sound=L&bot=1:normal&bot=2:hard");
  await web.waitForPicture(page, pictures.menu, 60);
  await web.pressKey(page, "F1");
  const moved = await web.choppersSeenAway(page, 30);
  assert.deepStrictEqual(moved, [true, true], "each bot flew its chopper away from its start");
  await page.close();
  console.log("ok: ?bot=1:normal&bot=2:hard: two bots fly the duel by themselves");
}

// A replay kept by the native program: to the menu, a short duel, Esc, F10.
function nativeReplay(airbrawl, directory) {
  const script = ["1 tap l", "701 tap f1", "800 down up", "830 up up", "860 tap esc", "1160 tap f10"];
  fs.writeFileSync(path.join(directory, "replay-script"), script.join("\n") + "\n");
  execFileSync(airbrawl, ["--headless", "--no-config", "--script", "replay-script", "--replay-dir", "replays"], {
    cwd: directory,
    stdio: "ignore",
  });
  const [name] = fs.readdirSync(path.join(directory, "replays"));
  return { name, bytes: fs.readFileSync(path.join(directory, "replays", name)) };
}

// ?replay=URL and a file given to the page's button each play the native program's replay to its
// end, every machine hash matching; a URL with nothing behind it is said so.
async function checkReplays(browser, url, replay) {
  const played = /exit code 0\b.*replay \/replays\/\S+\.replay played whole: \d+ frames/;
  let page = await browser.newPage();
  await page.route("**/duel.replay", (route) => route.fulfill({ status: 200, body: replay.bytes }));
  await page.goto(url + "?replay=duel.replay");
  let status = await web.statusOf(page);
  assert.match(status, played, `?replay=URL: "${status}"`);
  await page.close();
  console.log(`ok: ?replay=URL plays the native replay: "${status}"`);

  page = await browser.newPage();
  await page.goto(url);
  await page.setInputFiles("#replay-file", { name: replay.name, mimeType: "application/octet-stream", buffer: replay.bytes });
  await page.waitForURL(/\?replay-file$/);
  status = await web.statusOf(page);
  assert.match(status, played, `a file handed to the page: "${status}"`);
  assert.ok(status.includes(`replay /replays/${replay.name} played whole`), status);
  await page.close();
  console.log("ok: a replay file given to the page's button plays");

  page = await browser.newPage();
  await page.route("**/gone.replay", (route) => route.fulfill({ status: 404 }));
  await page.goto(url + "?replay=gone.replay");
  status = await web.statusOf(page);
  assert.match(status, /replay could not be downloaded \(gone\.replay\): HTTP 404/, status);
  await page.close();
  console.log(`ok: a replay not found: "${status}"`);
}

async function main() {
  const [airbrawl, webDirectory] = process.argv.slice(2);
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), "airbrawl-web-"));
  const pictures = headlessPictures(path.resolve(airbrawl), directory);
  const replay = nativeReplay(path.resolve(airbrawl), directory);
  const server = await web.serve(webDirectory);
  const browser = await web.launch();
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(server.url);

    await web.waitForPicture(page, pictures.dialog, 60);
    await page.keyboard.type("ei");
    await web.waitForPicture(page, pictures.menu, 60);
    console.log("ok: the dialog and the menu, dot for dot as the headless host draws them");

    const [download] = await Promise.all([page.waitForEvent("download"), web.pressKey(page, "F12")]);
    assert.strictEqual(download.suggestedFilename(), "airbrawl-1.png");
    const saved = fs.readFileSync(await download.path());
    assert.ok(saved.equals(fs.readFileSync(pictures.menu[0])), "F12's download is the headless host's screenshot");
    console.log("ok: F12 downloads the screenshot, byte for byte the headless host's");

    const sound = await web.listenToSound(page, 2);
    assert.strictEqual(sound.state, "running", "the AudioContext runs");
    assert.ok(sound.peak > 0.01, `the title music is heard (peak ${sound.peak})`);
    console.log(`ok: the title music plays (peak ${sound.peak.toFixed(3)})`);

    await checkPause(page, pictures);

    await web.pressKey(page, "F1");
    const duel = await web.waitForPicture(page, pictures.duel, 30);
    assert.ok(duel.compared > kDuelStillShare * duel.dots, `${duel.compared} of ${duel.dots} dots compared`);
    console.log("ok: F1 starts the duel; its battlefield and panel as the headless host draws them");

    await web.pressKey(page, "Escape");
    await page.waitForTimeout(3000);
    await web.pressKey(page, "F10");
    const status = await web.statusOf(page);
    assert.match(status, /exit code 0\b/, `the page says how the program ended: "${status}"`);
    assert.ok(await page.isVisible("#restart"), "the page offers to start again");
    assert.deepStrictEqual(errors, [], "no error on the page");
    console.log(`ok: F10 ends the program: "${status}"`);
    await page.close();

    await checkQueries(browser, server.url, pictures);
    await checkBots(browser, server.url, pictures);
    await checkReplays(browser, server.url, replay);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(directory, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`page test failed: ${error.message}`);
  process.exit(1);
});
