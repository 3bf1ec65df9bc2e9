// The live page: follows the program's event stream and draws what it sends. Every number shown
// comes from the program; the page only places it.
'use strict';

const SKEW = 35; // degrees Celsius of horizontal shift per unit of ln(p) on the skew-T
const COLOURS = { temp: '#ff6b6b', dew: '#4dd0e1', alt: '#58a6ff', rate: '#d2a8ff', grid: '#30363d', text: '#c9d1d9' };

const flights = { live: null, saved: null };
let shown = 'live';      // what the program shows
let chosen = null;       // what the viewer picked, overriding the program
let diagram = null;
const references = { live: null, saved: null }; // each flight's reference sounding, as the program gives it
let charts = null;
let redrawPending = false;

const $ = (id) => document.getElementById(id);

function current() { return chosen || shown; }

function column(flight, name) { return flight.header.columns.indexOf(name); }

function setText(id, value) {
  const element = $(id);
  const text = value === null || value === undefined ? '\u2013' : String(value);
  if (element.textContent !== text) element.textContent = text;
}

function fixed(value, decimals) {
  return value === null || value === undefined ? null : Number(value).toFixed(decimals);
}

function showLatest() {
  const flight = flights[current()];
  const rows = flight ? flight.rows : [];
  $('no-flight').hidden = rows.length > 0;
  setText('flight-name', flight ? flight.header.name : '');
  $('data-file').hidden = !flight;
  setText('v-rows', rows.length);
  const last = rows.length ? rows[rows.length - 1] : null;
  const value = (name) => (last ? last[column(flight, name)] : null);
  setText('v-time', value('time'));
  setText('v-alt', fixed(inUnits('alt', value('alt')), 0));
  setText('v-temp', fixed(inUnits('temp', value('temp')), 1));
  setText('v-press', fixed(inUnits('press', value('press')), units.press === 'inHg' ? 2 : 1));
  setText('v-rh', fixed(value('rh'), 0));
  setText('v-dew', fixed(inUnits('temp', value('dew')), 1));
  setText('v-rate', fixed(inUnits('alt', value('rate')), 1));
  showWhen(flight);
  if (flight) markDoubtfulLatest(flight, last);
}

function showSummary() {
  const flight = flights[current()];
  const list = $('summary');
  list.replaceChildren();
  const items = flight && flight.summary ? flight.summary.items : [];
  for (const [label, text] of items) {
    const dt = document.createElement('dt');
    dt.textContent = label;
    const dd = document.createElement('dd');
    dd.textContent = text;
    list.append(dt, dd);
  }
  for (const [id, key] of [['download-data', 'data'], ['download-csv', 'csv']]) {
    const link = $(id);
    const href = flight && flight.header.downloads ? flight.header.downloads[key] : null;
    link.hidden = !href;
    if (href) link.href = href;
  }
}

// A replay is said over the saved flight, which it plays.
function showReplay() {
  const label = $('replay');
  label.hidden = !replay || current() !== 'saved';
  setText('replay', replay);
}

function showChoice() {
  // The choice appears only when there is something to choose.
  $('show-live').hidden = !flights.saved;
  $('show-saved').hidden = !flights.saved;
  $('show-live').classList.toggle('chosen', current() === 'live');
  $('show-saved').classList.toggle('chosen', current() === 'saved');
}

// ---- the program's settings: units and the frames' source ----

const CONVERT = {
  alt: { m: (v) => v, ft: (v) => v / 0.3048 },
  temp: { C: (v) => v, F: (v) => v * 9 / 5 + 32 },
  press: { mbar: (v) => v, inHg: (v) => v / 33.8638866667 },
};
let units = { temp: 'C', alt: 'm', press: 'mbar' };
let replay = ''; // "replay, 60 x" while the program replays its saved flight

// A value from the program's metric units into the units of its settings; rates follow altitude.
function inUnits(kind, value) {
  return value === null || value === undefined ? null : CONVERT[kind][units[kind]](value);
}

function unitSymbol(kind) {
  return { C: '\u00b0C', F: '\u00b0F', m: 'm', ft: 'ft', mbar: 'mbar', inHg: 'inHg' }[units[kind]];
}

function showUnits() {
  for (const [id, kind] of [['u-alt', 'alt'], ['u-temp', 'temp'], ['u-press', 'press'], ['u-dew', 'temp']])
    setText(id, unitSymbol(kind));
  setText('u-rate', unitSymbol('alt') + '/s');
  if (!charts) return;
  const title = (chart, axis, text) => { chart.options.scales[axis].title.text = text; };
  title(charts.altitude, 'y', 'Altitude (' + unitSymbol('alt') + ')');
  title(charts.altitude, 'rate', 'Ascent rate (' + unitSymbol('alt') + '/s)');
  charts.altitude.data.datasets[0].label = 'Altitude (' + unitSymbol('alt') + ')';
  charts.altitude.data.datasets[1].label = 'Ascent rate (' + unitSymbol('alt') + '/s)';
  title(charts.temperature, 'x', unitSymbol('temp'));
  title(charts.temperature, 'y', 'Altitude (' + unitSymbol('alt') + ')');
  charts.temperature.data.datasets[0].label = 'Temperature (' + unitSymbol('temp') + ')';
  charts.temperature.data.datasets[1].label = 'Dew point (' + unitSymbol('temp') + ')';
  title(charts.skew, 'x', 'Temperature (' + unitSymbol('temp') + ')');
  title(charts.skew, 'y', 'Pressure (' + unitSymbol('press') + ')');
}

function onSettings(event) {
  const settings = JSON.parse(event.data);
  units = Object.assign({ temp: 'C', alt: 'm', press: 'mbar' }, settings.units);
  const label = $('source');
  label.hidden = !settings.source;
  label.textContent = settings.source ? settings.source.charAt(0).toUpperCase() + settings.source.slice(1) : '';
  document.body.classList.toggle('not-live-frames', !!settings.source);
  replay = settings.replay || '';
  showUnits();
  scheduleRedraw();
}

// The date and zone of the times shown, from the summary of the flight.
function showWhen(flight) {
  const summary = flight && flight.summary;
  const parts = summary ? [summary.date, summary.zone].filter((part) => part) : [];
  $('when').hidden = parts.length === 0;
  setText('when', 'Times on ' + parts.join(', '));
}

// ---- charts ----

function axis(title, extra) {
  return Object.assign({
    title: { display: true, text: title, color: COLOURS.text },
    grid: { color: COLOURS.grid },
    ticks: { color: COLOURS.text },
  }, extra || {});
}

function trace(label, colour, yAxisID) {
  return { label, data: [], borderColor: colour, backgroundColor: colour, showLine: true, borderWidth: 1.5,
    pointRadius: 1.5, yAxisID, parsing: false };
}

// The frames' values as dots, with the program's smoothed line through them (smoothLine), as the
// program's own charts draw them; a quantity already smoothed is a line alone.
function dots(label, colour, yAxisID) {
  return Object.assign(trace(label, colour, yAxisID), { showLine: false });
}

// Gaps in the smoothed curves come as points without a value, which break the line.
function smoothLine(label, colour, yAxisID) {
  return Object.assign(trace(label, colour, yAxisID), { pointRadius: 0, parsing: true });
}

function lineAlone(label, colour, yAxisID) {
  return Object.assign(trace(label, colour, yAxisID), { pointRadius: 0 });
}

// Points plotted against height are not in order along x. Chart.js takes unparsed points for sorted
// and reads an axis's range off the first and last of them, which shrank the temperature axis to
// the ground's values once the sonde had landed; parsed points are checked for order.
function unsortedDots(label, colour, yAxisID) {
  return Object.assign(dots(label, colour, yAxisID), { parsing: true });
}

// Values that quality control left out, as received: hollow rings beside the traces.
function doubtfulRings(colour, yAxisID) {
  return { label: 'Doubtful (left out)', data: [], yAxisID, showLine: false, pointStyle: 'circle', pointRadius: 5,
    borderWidth: 1.5, borderColor: colour, backgroundColor: 'transparent', parsing: true };
}

// The rings of a row's doubtful values, given as received in its last column.
function addDoubtful(flight, row, minutes, rings) {
  const doubtful = row[column(flight, 'doubtful')];
  if (!doubtful || doubtful.alt === null || doubtful.alt === undefined) return;
  if (doubtful.press !== undefined && minutes !== null) rings.alt.push({ x: minutes, y: inUnits('alt', doubtful.alt) });
  if (doubtful.temp !== undefined && doubtful.temp !== null) {
    rings.temp.push({ x: inUnits('temp', doubtful.temp), y: inUnits('alt', doubtful.alt) });
  }
}

// A row's points of the smoothed curves, [[s, alt], [temp, alt], [dew, alt]] from the program; a
// curve with a gap at the row gets a point without a value there, so that its line breaks.
function addSmoothed(curves, minutes, smoothed) {
  const [altitude, temperature, dewPoint] = curves || [null, null, null];
  smoothed.alt.push(altitude ? { x: altitude[0] / 60, y: inUnits('alt', altitude[1]) } : { x: minutes, y: null });
  for (const [key, point] of [['temp', temperature], ['dew', dewPoint]])
    smoothed[key].push(point ? { x: inUnits('temp', point[0]), y: inUnits('alt', point[1]) } : { x: null, y: null });
}

// The latest values that quality control left out, shown as received with a mark and the reason.
function markDoubtfulLatest(flight, last) {
  const doubtful = last && column(flight, 'doubtful') >= 0 ? last[column(flight, 'doubtful')] : null;
  for (const [id, key, decimals] of [['v-temp', 'temp', 1], ['v-press', 'press', 1], ['v-rh', 'rh', 0]]) {
    const element = $(id);
    const received = doubtful && doubtful[key] !== undefined ? doubtful[key] : undefined;
    element.classList.toggle('doubtful', received !== undefined);
    element.title = received !== undefined ? 'Doubtful (' + doubtful.names + '): off the trend of the frames around it, '
      + 'as a frame with a wrong digit is; left out of the charts\' lines and the summary.' : '';
    if (received !== undefined) setText(id, fixed(key === 'rh' ? received : inUnits(key, received), decimals) + '?');
  }
}

function chartOptions(scales, legend) {
  return {
    animation: false, responsive: true, maintainAspectRatio: false, normalized: true,
    interaction: { mode: 'nearest', intersect: false },
    plugins: { legend: legend === false ? { display: false } : { labels: { color: COLOURS.text,
      filter: (item) => !item.text.startsWith('_') } } },
    scales,
  };
}

function skewX(temperature, pressure) {
  const skew = $('emagram').checked ? 0 : SKEW;
  return temperature + skew * Math.log(1000 / pressure);
}

function backgroundLines() {
  // Bright enough to read on a projector, dim enough to leave the traces in front.
  const families = [['isotherms', '#4f5b66', []], ['dryAdiabats', '#a0703c', [6, 4]],
    ['moistAdiabats', '#4f9a5f', [3, 3]], ['mixingRatios', '#9a72b8', [1, 4]]];
  const sets = [];
  if (!diagram) return sets;
  for (const [family, colour, dash] of families) {
    for (const line of diagram[family]) {
      sets.push({ label: '_' + family, data: line.points.map(([t, p]) => ({ x: skewX(t, p), y: p })),
        borderColor: colour, borderWidth: 1, borderDash: dash, pointRadius: 0, showLine: true, parsing: false,
        hoverRadius: 0 });
    }
  }
  return sets;
}

function makeCharts() {
  if (typeof Chart === 'undefined') {
    $('no-charts').hidden = false;
    return null;
  }
  Chart.defaults.color = COLOURS.text;
  Chart.defaults.font.size = 14;
  const altitude = new Chart($('altitude-chart'), {
    type: 'scatter',
    data: { datasets: [dots('Altitude (m)', COLOURS.alt, 'y'), lineAlone('Ascent rate (m/s)', COLOURS.rate, 'rate'),
      doubtfulRings(COLOURS.alt, 'y'), smoothLine('_altitude', COLOURS.alt, 'y')] },
    options: chartOptions({ x: axis('Time since the first frame (min)'), y: axis('Altitude (m)'),
      rate: axis('Ascent rate (m/s)', { position: 'right', grid: { drawOnChartArea: false } }) }),
  });
  const temperature = new Chart($('temperature-chart'), {
    type: 'scatter',
    data: { datasets: [unsortedDots('Temperature (\u00b0C)', COLOURS.temp, 'y'),
      unsortedDots('Dew point (\u00b0C)', COLOURS.dew, 'y'), doubtfulRings(COLOURS.temp, 'y'),
      smoothLine('_temperature', COLOURS.temp, 'y'), smoothLine('_dew point', COLOURS.dew, 'y')] },
    options: Object.assign(chartOptions({ x: axis('\u00b0C'), y: axis('Altitude (m)') }), { normalized: false }),
  });
  const skew = new Chart($('diagram-chart'), {
    type: 'scatter',
    data: { datasets: [] },
    options: chartOptions({
      // The diagram is drawn in degrees Celsius and millibar; its tick labels follow the settings.
      x: axis('Temperature (\u00b0C)', { min: -40, max: 50,
        ticks: { color: COLOURS.text, callback: (v) => Math.round(inUnits('temp', v)) } }),
      y: axis('Pressure (mbar)', { type: 'logarithmic', reverse: true, min: 100, max: 1050,
        ticks: { color: COLOURS.text, callback: (v) => ([1000, 850, 700, 500, 400, 300, 250, 200, 150, 100].includes(v)
          ? (units.press === 'inHg' ? inUnits('press', v).toFixed(1) : v) : '') } }),
    }),
    plugins: [markLabels],
  });
  return { altitude, temperature, skew };
}

// The tropopause and the cloud base, each with a marker of its own and its name beside it.
const MARKS = {
  tropopause: { label: 'Tropopause', pointStyle: 'triangle', colour: '#ffd33d' },
  'cloud-base': { label: 'Cloud base (LCL)', pointStyle: 'circle', colour: '#f0f6fc' },
};

function markDatasets(flight) {
  const summary = flight && flight.summary;
  return Object.entries(MARKS).map(([kind, style]) => ({
    label: style.label, markText: style.label, pointStyle: style.pointStyle, pointRadius: 8, pointHoverRadius: 9,
    borderColor: style.colour, backgroundColor: style.colour, showLine: false, parsing: false,
    data: (summary ? summary.marks || [] : []).filter((mark) => mark.kind === kind)
      .map((mark) => ({ x: skewX(mark.temp, mark.press), y: mark.press })),
  }));
}

// Writes each mark's name beside its marker, so that the diagram reads without its legend.
const markLabels = {
  id: 'markLabels',
  afterDatasetsDraw(chart) {
    const context = chart.ctx;
    context.save();
    context.font = 'bold 14px "DejaVu Sans", Verdana, sans-serif';
    context.textBaseline = 'middle';
    chart.data.datasets.forEach((dataset, index) => {
      if (!dataset.markText || !chart.isDatasetVisible(index)) return;
      context.fillStyle = dataset.borderColor;
      for (const element of chart.getDatasetMeta(index).data)
        context.fillText(dataset.markText, element.x + 12, element.y);
    });
    context.restore();
  },
};

// ---- the reference sounding: a dashed line beside the flight ----

const REFERENCE_COLOUR = '#9da7b3';

async function fetchReference(slot) {
  try {
    const response = await fetch(slot + '/reference.json', { cache: 'no-store' });
    references[slot] = response.ok ? await response.json() : null;
  } catch (error) {
    references[slot] = null;
  }
  scheduleRedraw();
}

function referenceSet(label, points) {
  return { label, data: points, borderColor: REFERENCE_COLOUR, backgroundColor: REFERENCE_COLOUR, borderWidth: 1.5,
    borderDash: [6, 4], pointRadius: 0, hoverRadius: 0, showLine: true, parsing: true };
}

// Temperature (and dew point where the reference has it) against height, in the page's units, up
// to a little above the flight's top so that a reference reaching 32 km leaves the flight readable.
function referenceTemperatureSets(top) {
  const reference = references[current()];
  if (!reference) return [];
  const temp = [];
  const dew = [];
  for (const [, height, t, d] of reference.levels) {
    if (height === null || inUnits('alt', height) > top) continue;
    if (t !== null) temp.push({ x: inUnits('temp', t), y: inUnits('alt', height) });
    if (d !== null) dew.push({ x: inUnits('temp', d), y: inUnits('alt', height) });
  }
  const sets = [referenceSet(reference.name, temp)];
  if (dew.length) sets.push(Object.assign(referenceSet(reference.name + ', dew point', dew), { borderDash: [2, 3] }));
  return sets;
}

function referenceDiagramSets() {
  const reference = references[current()];
  if (!reference) return [];
  const temp = reference.levels.filter(([p, , t]) => p !== null && t !== null)
    .map(([p, , t]) => ({ x: skewX(t, p), y: p }));
  const set = referenceSet(reference.name, temp);
  set.parsing = false;
  return [set];
}

// The temperature chart keeps its own five datasets first; the reference lines follow them.
function showReferenceOnTemperature(flightPoints) {
  const highest = flightPoints.reduce((top, point) => Math.max(top, point.y), -Infinity);
  const top = Number.isFinite(highest) ? highest * 1.1 + inUnits('alt', 500) : Infinity;
  charts.temperature.data.datasets.length = 5;
  charts.temperature.data.datasets.push(...referenceTemperatureSets(top));
}

function rebuildDiagram() {
  if (!charts) return;
  const flight = flights[current()];
  const sets = backgroundLines();
  const temp = trace('Temperature', COLOURS.temp, 'y');
  const dew = trace('Dew point', COLOURS.dew, 'y');
  const marks = markDatasets(flight);
  if (flight) {
    const [t, d, p] = ['temp', 'dew', 'press'].map((name) => column(flight, name));
    for (const row of flight.rows) {
      if (row[p] === null) continue;
      if (row[t] !== null) temp.data.push({ x: skewX(row[t], row[p]), y: row[p] });
      if (row[d] !== null) dew.data.push({ x: skewX(row[d], row[p]), y: row[p] });
    }
  }
  charts.skew.data.datasets = sets.concat(referenceDiagramSets(), [temp, dew], marks);
  charts.skew.update('none');
}

function redraw() {
  redrawPending = false;
  showChoice();
  showReplay();
  showLatest();
  showSummary();
  showLastFrame();
  if (!charts) return;
  const flight = flights[current()];
  const data = { alt: [], rate: [], temp: [], dew: [] };
  const rings = { alt: [], temp: [] };
  const smoothed = { alt: [], temp: [], dew: [] };
  if (flight) {
    const [e, a, r, t, d, s] = ['elapsed', 'alt', 'rate', 'temp', 'dew', 'smooth'].map((name) => column(flight, name));
    for (const row of flight.rows) {
      if (row[e] === null) continue;
      const minutes = row[e] / 60;
      addDoubtful(flight, row, minutes, rings);
      addSmoothed(row[s], minutes, smoothed);
      const altitude = inUnits('alt', row[a]);
      if (row[a] !== null) data.alt.push({ x: minutes, y: altitude });
      if (row[r] !== null) data.rate.push({ x: minutes, y: inUnits('alt', row[r]) });
      if (row[a] === null) continue;
      if (row[t] !== null) data.temp.push({ x: inUnits('temp', row[t]), y: altitude });
      if (row[d] !== null) data.dew.push({ x: inUnits('temp', row[d]), y: altitude });
    }
  }
  charts.altitude.data.datasets[0].data = data.alt;
  charts.altitude.data.datasets[1].data = data.rate;
  charts.altitude.data.datasets[2].data = rings.alt;
  charts.altitude.data.datasets[3].data = smoothed.alt;
  charts.altitude.update('none');
  charts.temperature.data.datasets[0].data = data.temp;
  charts.temperature.data.datasets[1].data = data.dew;
  charts.temperature.data.datasets[2].data = rings.temp;
  charts.temperature.data.datasets[3].data = smoothed.temp;
  charts.temperature.data.datasets[4].data = smoothed.dew;
  showReferenceOnTemperature(data.temp);
  charts.temperature.update('none');
  rebuildDiagram();
  document.body.dataset.rows = flight ? flight.rows.length : 0;
}

function scheduleRedraw() {
  if (redrawPending) return;
  redrawPending = true;
  requestAnimationFrame(redraw);
}

// ---- the event stream ----

function onFlight(event) {
  const message = JSON.parse(event.data);
  flights[message.slot] = message.header ? { gen: message.gen, header: message.header, rows: [], summary: null } : null;
  if (chosen && !flights[chosen]) chosen = null;
  fetchReference(message.slot);
  scheduleRedraw();
}

function onRows(event) {
  const message = JSON.parse(event.data);
  const flight = flights[message.slot];
  if (!flight || flight.gen !== message.gen) return;
  flight.rows.length = message.first;
  for (const row of message.rows) flight.rows.push(row);
  flight.published = message.published;
  document.body.dataset.latency = Date.now() - message.published;
  scheduleRedraw();
}

function onSummary(event) {
  const message = JSON.parse(event.data);
  const flight = flights[message.slot];
  if (!flight || flight.gen !== message.gen) return;
  flight.summary = message.summary;
  scheduleRedraw();
}

function onView(event) {
  shown = JSON.parse(event.data).shown;
  scheduleRedraw();
}

// ---- the connection: the page never waits in silence ----

const STALE_MS = 60000;
const RETRY_FIRST_MS = 2000;
const RETRY_MAX_MS = 60000;
let source = null;
let connection = 'connecting'; // live, lost, full or restarted
let retryMs = RETRY_FIRST_MS;
let retryAt = 0;
let clockOffset = 0; // the server's clock minus this browser's

function onClock(event) {
  clockOffset = JSON.parse(event.data).now - Date.now();
}

// ---- what the program's receiver hears, and how long ago the last frame came ----

let signal = { state: 'unknown' };

function onSignal(event) {
  signal = JSON.parse(event.data);
  showSignal();
}

// Nothing while the program cannot tell (a decoder of the user's own may send no status).
function showSignal() {
  const element = $('signal');
  element.hidden = signal.state === 'unknown';
  setText('signal', signal.state === 'heard' ? 'Signal ' + signal.snr + ' dB' : 'No signal');
  element.classList.toggle('weak', signal.state !== 'heard');
  element.title = 'The receiver\'s signal over its noise (SNR)';
}

// Shown for the live flight in every view, by the server's clock, so a silent sonde is seen at once.
function showLastFrame() {
  const live = flights.live;
  const element = $('last-frame');
  element.hidden = !live;
  if (!live) return;
  setText('last-frame', live.published ? 'Last frame ' + agoText(Date.now() + clockOffset - live.published)
    : 'No frame yet');
}

function agoText(ms) {
  const seconds = Math.max(0, Math.round(ms / 1000));
  return seconds < 120 ? seconds + ' s ago' : Math.round(seconds / 60) + ' min ago';
}

// The badge and, when something is wrong, a notice that says what and what happens next.
function showConnection() {
  const live = flights.live;
  const age = live && live.published ? Date.now() + clockOffset - live.published : null;
  let badge = 'Live';
  let state = 'live';
  let notice = '';
  if (connection === 'connecting') {
    [badge, state] = ['Connecting\u2026', 'waiting'];
  } else if (connection === 'restarted') {
    [badge, state] = ['Sharing restarted', 'gone'];
    notice = 'Sharing was restarted: open the new address shown by the program.';
  } else if (connection === 'full') {
    const wait = Math.max(0, Math.ceil((retryAt - Date.now()) / 1000));
    [badge, state] = ['Page full', 'waiting'];
    notice = 'Too many viewers at the moment: trying again in ' + wait + ' s.';
  } else if (connection === 'lost') {
    [badge, state] = ['Connection lost', 'gone'];
    notice = 'The connection to the program was lost: reconnecting\u2026';
  } else if (age !== null && age >= STALE_MS) {
    [badge, state] = ['Last frame ' + agoText(age), 'stale'];
  }
  setText('connection', badge);
  $('connection').className = 'connection ' + state;
  $('notice').hidden = !notice;
  setText('notice', notice);
  document.body.dataset.connection = connection;
}

function connect() {
  if (source) source.close();
  source = new EventSource('events');
  source.addEventListener('flight', onFlight);
  source.addEventListener('rows', onRows);
  source.addEventListener('summary', onSummary);
  source.addEventListener('view', onView);
  source.addEventListener('settings', onSettings);
  source.addEventListener('clock', onClock);
  source.addEventListener('signal', onSignal);
  source.onopen = () => {
    connection = 'live';
    retryMs = RETRY_FIRST_MS;
    showConnection();
  };
  source.onerror = () => {
    // A dropped connection is retried by the browser; a refused one (403, 503) is not, and the
    // server's answer says why.
    if (source.readyState === EventSource.CLOSED) {
      source.close();
      findWhy();
    } else {
      connection = 'lost';
      showConnection();
    }
  };
}

async function findWhy() {
  const controller = new AbortController();
  let status = 0;
  try {
    status = (await fetch('events', { signal: controller.signal, cache: 'no-store' })).status;
  } catch (error) {
    status = 0;
  }
  controller.abort();
  if (status === 403) {
    connection = 'restarted';
    showConnection();
    return;
  }
  connection = status === 503 ? 'full' : 'lost';
  // Spread out, so that a class refused together does not come back together.
  const wait = retryMs * (0.75 + Math.random() / 2);
  retryMs = Math.min(retryMs * 2, RETRY_MAX_MS);
  retryAt = Date.now() + wait;
  setTimeout(connect, wait);
  showConnection();
}

function choose(slot) {
  chosen = slot === shown ? null : slot;
  scheduleRedraw();
}

async function start() {
  $('show-live').addEventListener('click', () => choose('live'));
  $('show-saved').addEventListener('click', () => choose('saved'));
  $('emagram').addEventListener('change', () => {
    $('diagram-title').firstChild.textContent = $('emagram').checked ? 'Emagram ' : 'Skew-T diagram ';
    rebuildDiagram();
  });
  charts = makeCharts();
  showUnits();
  connect();
  setInterval(showConnection, 1000);
  setInterval(showLastFrame, 1000);
  try {
    const response = await fetch('diagram.json');
    if (response.ok) diagram = await response.json();
  } catch (error) {
    diagram = null;
  }
  scheduleRedraw();
}

document.addEventListener('DOMContentLoaded', start);
