// The frame's size from the space the view has on screen: the whole of it,
// the largest 16:9 or square part of it, or a size of its own, within the
// sides the server draws (its limits' minSide and maxSide). A view that
// follows the window asks for a new size once the window stops moving.

// The frame modes that follow the space, by the aspect they keep (null: any).
export const FOLLOWING = { fit: null, '16:9': 16 / 9, '1:1': 1 };

// "WxH" as {width, height}, or null.
export function parseFrameSize(text) {
  const m = /^\s*(\d{1,5})\s*[x×]\s*(\d{1,5})\s*$/i.exec(String(text));
  return m ? { width: Number(m[1]), height: Number(m[2]) } : null;
}

// The frame for `mode` ('fit', '16:9', '1:1' or "WxH") in a space of
// box.width × box.height CSS pixels: whole pixels, each side within
// limits.minSide..limits.maxSide, a following mode's aspect kept when the
// space is larger than the largest side. Null for a mode it cannot read.
export function frameSize(mode, box, { minSide = 16, maxSide = 2048 } = {}) {
  const clampSide = (v) => Math.max(minSide, Math.min(maxSide, Math.floor(v)));
  if (!(mode in FOLLOWING)) {
    const own = parseFrameSize(mode);
    return own && { width: clampSide(own.width), height: clampSide(own.height) };
  }
  let width = Math.max(0, box.width), height = Math.max(0, box.height);
  const aspect = FOLLOWING[mode];
  if (aspect) {
    if (width / aspect > height) width = height * aspect;
    else height = width / aspect;
  }
  const over = Math.max(width, height) / maxSide;
  if (over > 1) {
    width /= over;
    height /= over;
  }
  return { width: clampSide(width), height: clampSide(height) };
}

// The CSS size that shows a frame of frameWidth × frameHeight whole in the
// box, its aspect kept.
export function fitInBox(frameWidth, frameHeight, box) {
  if (!(frameWidth > 0 && frameHeight > 0 && box.width > 0 && box.height > 0)) return { width: 0, height: 0 };
  const scale = Math.min(box.width / frameWidth, box.height / frameHeight);
  return { width: Math.floor(frameWidth * scale), height: Math.floor(frameHeight * scale) };
}

// Watches the view's box: once its size has held still for `waitMs`, calls
// onSize(box) with its CSS size (the first size at once); onMove() hears
// of every change as it comes.
export class BoxWatcher {
  constructor(element, { onSize, onMove = () => {}, waitMs = 150 }) {
    this.element = element;
    this.onSize = onSize;
    this.onMove = onMove;
    this.waitMs = waitMs;
    this.timer = null;
    this.first = true;
    this.reported = null;
    new ResizeObserver(() => this.changed()).observe(element);
  }

  box() { return { width: this.element.clientWidth, height: this.element.clientHeight }; }

  // Whether a size is waiting to be reported, or the box has one that is
  // not reported yet.
  get pending() {
    const box = this.box();
    return this.timer !== null || box.width !== this.reported?.width || box.height !== this.reported?.height;
  }

  report() {
    this.timer = null;
    this.reported = this.box();
    this.onSize(this.reported);
  }

  changed() {
    this.onMove();
    clearTimeout(this.timer);
    if (this.first) {
      this.first = false;
      this.report();
      return;
    }
    this.timer = setTimeout(() => this.report(), this.waitMs);
  }
}
