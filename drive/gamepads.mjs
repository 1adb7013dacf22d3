// Scripted gamepads: an init script that replaces navigator.getGamepads with a list the test sets,
// and fires the connection events as a real pad does.
//
//   const page = await openLayer(game, { init: scriptedGamepads, initArg: ["Test Pad A (Vendor 1234)"] });
//   await pads.press(page, 0, 14);          // slot 0, button 14 held down
//   await pads.axis(page, 0, 0, -0.9);      // slot 0, axis 0 pushed left
//   await pads.release(page, 0, 14);
//   await pads.connect(page, "Test Pad B (Vendor 5678)");   // a new pad in the first free slot
//
// initArg: the ids of the pads present from the start (no events fired for them), or null for an
// empty slot. A pad has 17 buttons and 4 axes, all at rest.

export const PAD_A = "Test Pad A (Vendor 1234)";
export const PAD_B = "Test Pad B (Vendor 5678)";

export function scriptedGamepads(ids) {
  const slots = [];
  const make = (id, index) => ({
    id,
    index,
    connected: true,
    mapping: "standard",
    timestamp: 0,
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
    axes: [0, 0, 0, 0],
  });
  const fire = (type, gamepad) => {
    const e = new Event(type);
    Object.defineProperty(e, "gamepad", { value: gamepad });
    window.dispatchEvent(e);
  };
  for (const id of ids || []) slots.push(id === null ? null : make(id, slots.length));
  Object.defineProperty(navigator, "getGamepads", { configurable: true, value: () => slots.slice() });
  window.__pads = {
    slots,
    connect(id) {
      let index = slots.indexOf(null);
      if (index < 0) index = slots.length;
      slots[index] = make(id, index);
      fire("gamepadconnected", slots[index]);
      return index;
    },
    disconnect(index) {
      const pad = slots[index];
      slots[index] = null;
      if (pad) {
        pad.connected = false;
        fire("gamepaddisconnected", pad);
      }
    },
    button(index, b, value, pressed) {
      const button = slots[index].buttons[b];
      button.value = value;
      button.pressed = pressed;
      button.touched = value > 0;
    },
    axis(index, a, value) {
      slots[index].axes[a] = value;
    },
  };
}

// Thin calls from the test into the scripted pads.
export const pads = {
  connect: (page, id) => page.evaluate((id) => window.__pads.connect(id), id),
  disconnect: (page, slot) => page.evaluate((slot) => window.__pads.disconnect(slot), slot),
  // an analog press (a trigger) passes its value and whether the pad reports it as pressed
  press: (page, slot, b, value = 1, pressed = value === 1) =>
    page.evaluate(
      ([slot, b, value, pressed]) => window.__pads.button(slot, b, value, pressed),
      [slot, b, value, pressed],
    ),
  release: (page, slot, b) => page.evaluate(([slot, b]) => window.__pads.button(slot, b, 0, false), [slot, b]),
  axis: (page, slot, a, value) =>
    page.evaluate(([slot, a, value]) => window.__pads.axis(slot, a, value), [slot, a, value]),
};
