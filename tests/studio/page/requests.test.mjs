// The page's request queue: one request of a kind in flight, the newest
// value of a key wins, nothing of another key is lost, and the waits that
// frames and file steps rely on end when everything is answered.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { RequestQueue } from '../../../tools/explode-studio/web/requests.js';

// A lane whose requests the test answers by hand, in order.
function handLane(queue, kind, options = {}) {
  const log = { sent: [], done: [], failed: [], open: [], most: 0 };
  queue.lane(kind, {
    ...options,
    send: (key, value) => new Promise((resolve, reject) => {
      log.sent.push([key, value]);
      log.open.push({ resolve, reject });
      log.most = Math.max(log.most, log.open.length);
    }),
    done: (key, value, answer) => log.done.push([key, value, answer]),
    failed: (key, value, error) => log.failed.push([key, value, error.message]),
  });
  // Answers the oldest request in flight and lets the queue go on.
  log.answer = async (answer = 'ok') => {
    log.open.shift().resolve(answer);
    await new Promise((r) => setImmediate(r));
  };
  log.refuse = async (message) => {
    log.open.shift().reject(new Error(message));
    await new Promise((r) => setImmediate(r));
  };
  return log;
}

test('a drag sends its first value, then only the newest, and ends on its last', async () => {
  const queue = new RequestQueue();
  const param = handLane(queue, 'param');
  for (const v of ['1', '2', '3', '4']) queue.submit('param', 'size', v);
  assert.deepEqual(param.sent, [['size', '1']]);
  assert.equal(queue.latest('param', 'size'), '4', 'the newest value waits');
  await param.answer();
  assert.deepEqual(param.sent, [['size', '1'], ['size', '4']]);
  await param.answer();
  assert.equal(param.most, 1, 'never two requests of a kind at once');
  assert.deepEqual(param.done.map(([, v]) => v), ['1', '4']);
  assert.equal(queue.latest('param', 'size'), undefined);
  assert.equal(queue.busy(), false);
});

test('values of other keys wait their turn in the order asked, none lost', async () => {
  const queue = new RequestQueue();
  const param = handLane(queue, 'param');
  queue.submit('param', 'size', '1');
  queue.submit('param', 'color', 'a');
  queue.submit('param', 'grow', 'g');
  queue.submit('param', 'color', 'b'); // keeps its place, takes the newer value
  for (let i = 0; i < 3; i++) await param.answer();
  assert.deepEqual(param.sent, [['size', '1'], ['color', 'b'], ['grow', 'g']]);
});

test('a lane with a merge joins the waiting values instead of replacing them', async () => {
  const queue = new RequestQueue();
  const view = handLane(queue, 'view', { merge: (waiting, newer) => ({ ...waiting, ...newer }) });
  queue.submit('view', 'view', { fps: 10 });
  queue.submit('view', 'view', { grid: true });
  queue.submit('view', 'view', { fps: 60 });
  await view.answer();
  assert.deepEqual(view.sent[1], ['view', { grid: true, fps: 60 }]);
});

test('a refused request is heard and the lane goes on with what waits', async () => {
  const queue = new RequestQueue();
  const param = handLane(queue, 'param');
  queue.submit('param', 'size', 'big');
  queue.submit('param', 'size', '2');
  await param.refuse('not a float');
  assert.deepEqual(param.failed, [['size', 'big', 'not a float']]);
  assert.deepEqual(param.sent.at(-1), ['size', '2']);
  await param.answer();
  assert.deepEqual(param.done.map(([, v]) => v), ['2']);
});

test('lanes are independent: the view is sent while a parameter is in flight', async () => {
  const queue = new RequestQueue();
  const param = handLane(queue, 'param');
  const view = handLane(queue, 'view');
  queue.submit('param', 'size', '1');
  queue.submit('view', 'view', { fps: 10 });
  assert.equal(view.sent.length, 1);
  assert.equal(queue.busy('param'), true);
  await view.answer();
  assert.equal(queue.busy('view'), false);
  assert.equal(queue.busy(), true, 'the parameter is still out');
  await param.answer();
  assert.equal(queue.busy(), false);
});

test('settled waits for what was asked of its kind, or of every kind', async () => {
  const queue = new RequestQueue();
  const param = handLane(queue, 'param');
  const view = handLane(queue, 'view');
  const order = [];
  await queue.settled(); // nothing asked: at once
  queue.submit('param', 'size', '1');
  queue.submit('view', 'view', {});
  queue.settled('view').then(() => order.push('view'));
  queue.settled().then(() => order.push('all'));
  queue.submit('param', 'size', '2'); // asked after the wait began: waited for too
  await param.answer();
  await view.answer();
  assert.deepEqual(order, ['view']);
  await param.answer();
  assert.deepEqual(order, ['view', 'all']);
});

test('an answer\'s listener sees the request out of flight and may ask again', async () => {
  const queue = new RequestQueue();
  const seen = [];
  let chained = false;
  queue.lane('param', {
    send: async (key, value) => value,
    done: (key, value) => {
      seen.push([value, queue.latest('param', key), queue.busy('param')]);
      if (!chained) {
        chained = true;
        queue.submit('param', key, 'again');
      }
    },
  });
  queue.submit('param', 'size', 'first');
  await queue.settled();
  assert.deepEqual(seen, [['first', undefined, false], ['again', undefined, false]]);
  assert.throws(() => queue.submit('frame', 'B', 0), /no request lane 'frame'/);
});
