// The live view: draws the server's RGBA frames, plays the effect in real
// time on the host's frames (ages are whole frames of 1000/fps ms), and turns drags and
// the wheel into an orbit of the camera around its target.

import { fitInBox } from './framing.js';

export function drawFrame(canvas, frame) {
  if (!frame.width || !frame.height || frame.pixels.length !== frame.width * frame.height * 4) return;
  const resized = canvas.width !== frame.width || canvas.height !== frame.height;
  if (canvas.width !== frame.width) canvas.width = frame.width;
  if (canvas.height !== frame.height) canvas.height = frame.height;
  canvas.getContext('2d').putImageData(new ImageData(frame.pixels, frame.width, frame.height), 0, 0);
  if (resized) placeCanvas(canvas);
}

// Shows the canvas whole in its box, its aspect kept: at one CSS pixel a
// pixel when the frame follows the box, scaled while a new size is on its
// way or for a frame of a size of its own.
export function placeCanvas(canvas) {
  const box = canvas.parentElement;
  const border = 2;
  const shown = fitInBox(canvas.width, canvas.height,
    { width: box.clientWidth - border, height: box.clientHeight - border });
  canvas.style.width = `${shown.width}px`;
  canvas.style.height = `${shown.height}px`;
}

// The gap after the last explosion before a loop starts over.
const LOOP_GAP_MS = 600;

// Plays one or two sessions in step. fetchFrames(age) resolves to the
// frames of every shown session at that age; show(frames) draws them.
// Playback runs on the wall clock: the effect's time advances by speed ×
// the real time passed, also while a frame is on its way, and the frames
// that would come late are skipped. pace() tells how many of the frames
// due in the last second were shown. `clock` stands in for the browser's
// (now() and the animation frame) in the page's unit tests.
export class Player {
  constructor({ fetchFrames, show, onAge, onPace = () => {}, clock = browserClock }) {
    this.fetchFrames = fetchFrames;
    this.show = show;
    this.onAge = onAge;
    this.onPace = onPace;
    this.clockSource = clock;
    this.frameMs = 33;
    this.age = 0;
    this.playing = true;
    this.loop = true;
    this.speed = 1;
    this.endAge = null;     // the first age with every explosion gone, once seen
    this.maxAge = Infinity; // the run's end: no frame is asked for past it
    this.inFlight = false;
    this.wanted = 0;        // the age to show next
    this.stale = false;     // the shown picture is not that of `wanted`
    this.started = false;   // nothing is asked for before the first refresh
    this.clock = 0;         // effect ms played and not yet shown
    this.gapUntil = 0;
    this.counted = { due: 0, shown: 0, since: clock.now() };
    this.lastPace = null;
    this.last = clock.now();
    clock.frame((t) => this.tick(t));
  }

  // The host's frame length, 1000 / fps whole milliseconds.
  setFrameMs(ms) {
    if (ms === this.frameMs) return;
    this.frameMs = Math.max(1, ms);
    this.seek(this.age);
  }

  // Shows the frame of this age (rounded down to a whole frame) exactly.
  seek(age) {
    const a = Math.max(0, Math.floor(Math.min(age, this.maxAge) / this.frameMs) * this.frameMs);
    this.wanted = a;
    this.stale = true;
    this.gapUntil = 0;
  }

  // The picture changed for reasons other than the age (an edit, the view).
  // Its frame is asked for at once, not on the next animation frame: after
  // an edit it is what the designer waits for.
  refresh({ restart = false } = {}) {
    this.started = true;
    this.endAge = null;
    if (restart) {
      this.seek(0);
      this.clock = 0;
    }
    this.stale = true;
    if (!this.inFlight) this.fetch();
  }

  play(on) {
    this.playing = on;
    this.clock = 0;
    if (on && this.endAge !== null && this.wanted >= this.endAge) this.seek(0);
  }

  step(frames) {
    this.playing = false;
    this.seek(this.age + frames * this.frameMs);
  }

  // { shown, due } over the last whole second of play, or null before one.
  pace() { return this.lastPace; }

  tick(now) {
    const dt = Math.min(250, now - this.last);
    this.last = now;
    this.clockSource.frame((t) => this.tick(t));
    if (!this.started) return;
    const advancing = this.playing && !this.gapUntil;
    if (advancing) {
      // A new frame falls due at most once an animation frame: more cannot be shown.
      const frame = Math.floor(this.clock / this.frameMs);
      this.clock += dt * this.speed;
      if (Math.floor(this.clock / this.frameMs) !== frame) this.counted.due += 1;
    }
    if (this.playing && this.gapUntil && now >= this.gapUntil) this.seek(0);
    if (advancing && !this.stale && !this.inFlight && this.clock >= this.frameMs) {
      const frames = Math.floor(this.clock / this.frameMs);
      this.clock -= frames * this.frameMs;
      this.seek(this.age + frames * this.frameMs);
    }
    this.countPace(now, advancing);
    if (this.stale && !this.inFlight) this.fetch();
  }

  countPace(now, advancing) {
    if (!advancing) {
      this.counted = { due: 0, shown: 0, since: now };
      if (this.lastPace) this.onPace((this.lastPace = null));
      return;
    }
    if (now - this.counted.since < 1000) return;
    this.lastPace = { shown: this.counted.shown, due: this.counted.due };
    this.counted = { due: 0, shown: 0, since: now };
    this.onPace(this.lastPace);
  }

  async fetch() {
    const age = this.wanted;
    const playing = this.playing;
    this.inFlight = true;
    this.stale = false;
    let frames = null;
    try {
      frames = await this.fetchFrames(age);
    } catch {
      // The caller has shown the error; stop asking until something changes.
      this.playing = false;
      this.onAge(this.age, null);
    }
    this.inFlight = false;
    if (!frames) return;
    this.age = age;
    this.show(frames);
    if (playing) this.counted.shown += 1;
    // Done when the next frame would lie past the run's end on every side.
    const done = frames.length > 0 && frames.every((f) => Number.isFinite(f.runEndMs) && age + this.frameMs > f.runEndMs);
    if (done && (this.endAge === null || age < this.endAge)) this.endAge = age;
    if (done && this.playing && !this.stale) {
      if (this.loop) {
        this.gapUntil = this.clockSource.now() + LOOP_GAP_MS;
        this.clock = 0;
      } else {
        this.playing = false;  // hold the last frame
      }
    }
    this.onAge(age, frames);
  }
}

const browserClock = {
  now: () => performance.now(),
  frame: (f) => requestAnimationFrame(f),
};

// Camera orbit around the target: yaw and pitch in degrees, distance in
// world units, from the preview's default camera unless moved.
export class Orbit {
  constructor(camera, onChange) {
    this.home = structuredClone(camera);
    this.onChange = onChange;
    this.reset(false);
  }

  reset(notify = true) {
    const [px, py, pz] = this.home.position;
    const [tx, ty, tz] = this.home.target;
    const dx = px - tx, dy = py - ty, dz = pz - tz;
    this.distance = Math.hypot(dx, dy, dz) || 1;
    this.yaw = (Math.atan2(dx, dz) * 180) / Math.PI;
    this.pitch = (Math.asin(dy / this.distance) * 180) / Math.PI;
    if (notify) this.onChange(this.camera());
  }

  camera() {
    const y = (this.yaw * Math.PI) / 180, p = (this.pitch * Math.PI) / 180;
    const [tx, ty, tz] = this.home.target;
    const r = this.distance;
    const round = (v) => Math.round(v * 1000) / 1000;
    return {
      position: [round(tx + r * Math.cos(p) * Math.sin(y)), round(ty + r * Math.sin(p)), round(tz + r * Math.cos(p) * Math.cos(y))],
      target: [...this.home.target],
      fov: this.home.fov,
    };
  }

  attach(canvas) {
    let drag = null;
    canvas.addEventListener('pointerdown', (e) => {
      drag = { x: e.clientX, y: e.clientY };
      canvas.setPointerCapture(e.pointerId);
    });
    canvas.addEventListener('pointermove', (e) => {
      if (!drag) return;
      this.yaw -= (e.clientX - drag.x) * 0.5;
      this.pitch = Math.max(-89, Math.min(89, this.pitch + (e.clientY - drag.y) * 0.5));
      drag = { x: e.clientX, y: e.clientY };
      this.onChange(this.camera());
    });
    const end = () => { drag = null; };
    canvas.addEventListener('pointerup', end);
    canvas.addEventListener('pointercancel', end);
    canvas.addEventListener('wheel', (e) => {
      e.preventDefault();
      this.distance = Math.max(1, Math.min(5000, this.distance * Math.exp(e.deltaY * 0.001)));
      this.onChange(this.camera());
    }, { passive: false });
  }
}
