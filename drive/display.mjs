// A display of a given frame length for a page on the fake clock, in place of the fake clock's own
// frames (one every 16 ms): every frame callback asked for runs at the next frame, given the
// frame's time as a browser gives it, and the frames lie `frameMs` apart on the page's clock.
//
//   await display(page, 16.7);          // a 60 Hz display: frames 16.7 ms apart
//   await page.clock.runFor(500);       // about 30 frames
//   await display(page, 10);            // the same page on a 100 Hz display from the next frame on
//
// The loops already waiting on a frame of the fake clock run once more there and then follow the
// display's frames.
export async function display(page, frameMs) {
  await page.evaluate((ms) => {
    const d = window.__display ?? { waiting: new Map(), nextId: 1, timer: null };
    window.__display = d;
    d.ms = ms;
    d.frame = Math.floor(performance.now() / ms) + 1;
    const schedule = () => {
      d.timer = setTimeout(tick, Math.max(0, Math.ceil(d.frame * d.ms - performance.now())));
    };
    const tick = () => {
      const run = d.waiting;
      d.waiting = new Map();
      const ts = d.frame * d.ms;
      d.frame += 1;
      schedule();
      for (const callback of run.values()) {
        try {
          callback(ts);
        } catch (err) {
          setTimeout(() => {
            throw err;
          });
        }
      }
    };
    clearTimeout(d.timer);
    schedule();
    window.requestAnimationFrame = (callback) => {
      d.waiting.set(d.nextId, callback);
      return d.nextId++;
    };
    window.cancelAnimationFrame = (id) => d.waiting.delete(id);
  }, frameMs);
}
