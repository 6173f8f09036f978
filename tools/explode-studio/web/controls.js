// The parameter panel: one control per parameter of the session's list, made
// from its kind (integer, float, colour, text, flag), each value kept in the text
// form the module reads and writes. It draws the store's parameters and
// tells of edits; it holds no values but what its rows show.

import { parseColor, colorHex, colorText, numberText } from './formats.js';

let nextId = 0;
const uid = (stem) => `${stem}-${++nextId}`;

function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === 'class') node.className = v;
    else if (k === 'dataset') Object.assign(node.dataset, v);
    else if (k in node && typeof v !== 'string') node[k] = v;
    else node.setAttribute(k, v);
  }
  node.append(...children);
  return node;
}

// The record type codes, as the host's table numbers them.
const TYPE_NAMES = {
  1: 'text', 2: 'integer', 3: 'float', 4: 'colour', 5: 'float ×1', 6: 'float ×2', 7: 'float ×3', 8: 'float ×4',
  9: 'integer ×1', 10: 'integer ×2', 11: 'integer ×3', 12: 'integer ×4', 13: 'no text', 14: 'custom',
};

// The kinds the page draws; anything else is edited as text.
function kindOf(param) {
  const k = String(param.kind || '').toLowerCase();
  if (['integer', 'float'].includes(k)) return 'number';
  if (['color', 'colour'].includes(k)) return 'color';
  if (['flag', 'bool', 'boolean', 'switch'].includes(k)) return 'flag';
  if (k === 'readonly') return 'readonly';
  return 'text';
}

// The slider's range and step from the server's; an integer's step is whole,
// since the module refuses "2500.00000" for an integer.
function rangeOf(param) {
  const r = param.range || {};
  const integer = String(param.kind).toLowerCase() === 'integer';
  let min = Number.isFinite(r.min) ? r.min : 0;
  let max = Number.isFinite(r.max) && r.max > min ? r.max : min + (integer ? 100 : 10);
  let step = Number.isFinite(r.step) && r.step > 0 ? r.step : (max - min) / 1000;
  if (integer) step = Math.max(1, Math.round(step));
  return { min, max, step, integer };
}

export class ParamPanel {
  // onEdit(name, text, final): final is false while a slider is dragged and
  // true when the gesture ends (or for one-shot edits such as a typed value).
  constructor(root, filterInput, onEdit) {
    this.root = root;
    this.onEdit = onEdit;
    this.rows = new Map();
    filterInput.addEventListener('input', () => this.filter(filterInput.value));
  }

  // Shows the module's values; a new list of parameters (a file opened, a
  // swap) builds the rows anew. keeps(name): the row holds a newer value of
  // its own (a gesture in progress, a value on its way), left as it is.
  show(params, keeps = () => false) {
    if (params.map((p) => p.name).join() !== this.names().join()) {
      this.build(params);
      return;
    }
    for (const p of params) {
      // A parameter's range and description can follow another's value
      // (size, between sprites and models).
      const row = this.rows.get(p.name);
      if (row && (JSON.stringify(p.range) !== JSON.stringify(row.param.range) || p.description !== row.param.description)) {
        row.param = p;
        row.describe?.(p);
      }
      if (!keeps(p.name)) this.setValue(p.name, p.text);
    }
  }

  build(params) {
    this.root.replaceChildren();
    this.rows.clear();
    for (const p of params) {
      const row = this.makeRow(p);
      this.rows.set(p.name, row);
      this.root.append(row.node);
    }
  }

  makeRow(p) {
    const kind = kindOf(p);
    const id = uid(`param-${p.name}`);
    const descId = uid('desc');
    const node = el('div', { class: 'param', dataset: { name: p.name, kind } });
    const typeText = kind === 'flag' ? 'flag' : TYPE_NAMES[p.type] || p.kind || '';
    node.append(
      el('div', { class: 'head' },
        el('label', { class: 'name', for: id }, p.name),
        el('span', { class: 'type', title: `type code ${p.type ?? ''}` }, typeText)),
      el('div', { class: 'desc', id: descId }, p.description || ''));
    const row = { node, kind, param: p, text: p.text ?? p.value ?? '', set: () => {} };
    const controls = el('div', { class: 'row' });
    node.append(controls);
    const problem = el('div', { class: 'problem', role: 'status' });
    const was = el('div', { class: 'was' });
    node.append(problem, was);
    row.problem = problem;
    row.was = was;
    const emit = (text, final) => {
      row.text = text;
      this.onEdit(p.name, text, final);
    };

    if (kind === 'number') {
      const { min, max, step, integer } = rangeOf(p);
      const slider = el('input', { type: 'range', min, max, step, 'aria-label': `${p.name} slider`, 'aria-describedby': descId });
      const field = el('input', { id, class: 'value', type: 'text', inputMode: 'decimal', 'aria-describedby': descId, spellcheck: false });
      slider.addEventListener('input', () => {
        const t = numberText(slider.valueAsNumber, integer);
        field.value = t;
        emit(t, false);
      });
      slider.addEventListener('change', () => emit(numberText(slider.valueAsNumber, integer), true));
      // Any typed value goes to the module as written; it is the judge. Once
      // sent, the field shows the module's form of it ("1.25000"), focused or not.
      let typing = false;
      field.addEventListener('input', () => { typing = true; });
      field.addEventListener('change', () => { typing = false; emit(field.value.trim(), true); });
      row.set = (t) => {
        if (!typing && field.value !== t) {
          // A field selected whole, to be typed over, stays so: set anew, a
          // field's text loses its selection and the typing lands after it.
          const whole = document.activeElement === field && field.value !== '' &&
            field.selectionStart === 0 && field.selectionEnd === field.value.length;
          field.value = t;
          if (whole) field.select();
        }
        const v = Number(t);
        if (!Number.isFinite(v)) return;
        // The track grows to hold a value beyond it rather than pinning it at an end.
        if (v > Number(slider.max)) slider.max = String(v);
        if (v < Number(slider.min)) slider.min = String(v);
        if (document.activeElement !== slider) slider.value = String(v);
      };
      row.inputs = [slider, field];
      row.describe = (param) => {
        const r = rangeOf(param);
        Object.assign(slider, { min: r.min, max: r.max, step: r.step });
        node.querySelector('.desc').textContent = param.description || '';
        row.set(row.text);
      };
      controls.append(slider, field);
    } else if (kind === 'color') {
      const picker = el('input', { type: 'color', 'aria-label': `${p.name} colour`, 'aria-describedby': descId });
      const alpha = el('input', { type: 'range', min: 0, max: 255, step: 1, 'aria-label': `${p.name} alpha`, 'aria-describedby': descId });
      const field = el('input', { id, class: 'value text', type: 'text', spellcheck: false, title: 'alpha red green blue', 'aria-describedby': descId });
      const fromPicker = (final) => {
        const t = colorText(picker.value, alpha.valueAsNumber);
        field.value = t;
        emit(t, final);
      };
      picker.addEventListener('input', () => fromPicker(false));
      picker.addEventListener('change', () => fromPicker(true));
      alpha.addEventListener('input', () => fromPicker(false));
      alpha.addEventListener('change', () => fromPicker(true));
      field.addEventListener('change', () => emit(field.value.trim(), true));
      row.set = (t) => {
        if (document.activeElement !== field) field.value = t;
        const c = parseColor(t);
        if (c) {
          picker.value = colorHex(c);
          if (document.activeElement !== alpha) alpha.value = String(c.a);
        }
      };
      row.inputs = [picker, alpha, field];
      controls.append(picker, alpha, field);
    } else if (kind === 'flag') {
      const box = el('input', { id, type: 'checkbox', class: 'toggle', role: 'switch', 'aria-describedby': descId });
      box.addEventListener('change', () => emit(box.checked ? '1' : '0', true));
      row.set = (t) => { box.checked = Number(t) !== 0; };
      row.inputs = [box];
      controls.append(box, el('span', { class: 'type' }, ''));
    } else {
      const field = el('input', { id, class: 'text', type: 'text', spellcheck: false, 'aria-describedby': descId });
      field.readOnly = kind === 'readonly';
      const options = p.options || [];
      if (options.length) {
        const listId = uid('options');
        field.setAttribute('list', listId);
        controls.append(el('datalist', { id: listId }, ...options.map((o) => el('option', { value: o }))));
      }
      field.addEventListener('change', () => emit(field.value, true));
      row.set = (t) => { if (document.activeElement !== field) field.value = t; };
      row.inputs = [field];
      controls.prepend(field);
    }
    row.set(row.text);
    return row;
  }

  // The value the module holds now (after a write, an undo or a file load).
  setValue(name, text) {
    const row = this.rows.get(name);
    if (!row) return;
    row.text = text;
    row.set(text);
  }

  value(name) { return this.rows.get(name)?.text; }

  // A value the module refused, shown on its row until the next good write.
  setProblem(name, message) {
    const row = this.rows.get(name);
    if (!row) return;
    row.problem.textContent = message || '';
    for (const i of row.inputs) i.classList.toggle('bad', !!message);
  }

  // Compare: the rows whose value differs between A and B, each with A's
  // value beside it (aValues: name → A's text, null where A has no such row).
  markDifferences(names, aValues = {}) {
    const differ = new Set(names.map((n) => n.toLowerCase()));
    for (const [name, row] of this.rows) {
      const on = differ.has(name.toLowerCase());
      row.node.classList.toggle('differs', on);
      const a = aValues[name];
      row.was.textContent = !on ? '' : typeof a === 'string' ? `A: ${a === '' ? '(empty)' : a}` : 'not in A';
    }
  }

  names() { return [...this.rows.keys()]; }

  filter(text) {
    const q = text.trim().toLowerCase();
    for (const [name, row] of this.rows) row.node.hidden = q !== '' && !name.toLowerCase().includes(q);
  }
}
