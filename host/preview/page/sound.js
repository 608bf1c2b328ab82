// The modules' sounds, played at the volume they set once the user switched
// sound on (browsers play sound only after a click).
import { $, stats } from './dom.js';
import { log } from './event_log.js';

let audio = null;                  // AudioContext, made on the first click of the switch
let muted = true;
const decoded = new Map();         // buffer id -> Promise<AudioBuffer>
const playing = new Map();         // buffer id -> {source, gain}
const volumes = new Map();         // buffer id -> hundredths of a decibel

function gainOf(volume) { return volume <= -10000 ? 0 : Math.pow(10, volume / 2000); }

$('sound-switch').addEventListener('click', () => {
  if (!audio) audio = new AudioContext();
  muted = !muted;
  if (!muted) audio.resume();
  $('sound-switch').setAttribute('aria-pressed', String(!muted));
  $('sound-label').textContent = muted ? 'Sound muted' : 'Sound on';
  for (const [id, voice] of playing) voice.gain.gain.value = muted ? 0 : gainOf(volumes.get(id) ?? 0);
});

function samplesOf(id) {
  if (!decoded.has(id)) {
    decoded.set(id, fetch('/api/sounds/' + id + '.wav')
      .then((r) => { if (!r.ok) throw new Error('sound ' + id + ' unavailable'); return r.arrayBuffer(); })
      .then((bytes) => audio.decodeAudioData(bytes)));
  }
  return decoded.get(id);
}

async function startSound(id) {
  if (!audio || muted) return;
  try {
    const buffer = await samplesOf(id);
    stopSound(id);
    const source = audio.createBufferSource();
    const gain = audio.createGain();
    source.buffer = buffer;
    gain.gain.value = gainOf(volumes.get(id) ?? 0);
    source.connect(gain).connect(audio.destination);
    source.onended = () => { if (playing.get(id)?.source === source) playing.delete(id); };
    playing.set(id, { source, gain });
    source.start();
  } catch (e) {
    decoded.delete(id);
    log('error', e.message);
  }
}

function stopSound(id) {
  const voice = playing.get(id);
  if (voice) { voice.source.stop(); playing.delete(id); }
}

// A sound event from the host: a buffer started, its volume changed, or it ended.
export function onSound(sound) {
  volumes.set(sound.buffer, sound.volume);
  const which = (sound.gauge ? sound.gauge + ' ' : '') + 'buffer ' + sound.buffer;  // the gauge that owns it
  if (sound.kind === 'started') {
    stats.soundsStarted.push(sound);
    log('sound', which + ' started at ' + (sound.volume / 100).toFixed(1) + ' dB' +
      (muted ? ' (muted here)' : ''));
    startSound(sound.buffer);
  } else if (sound.kind === 'volume') {
    const voice = playing.get(sound.buffer);
    if (voice && !muted) voice.gain.gain.value = gainOf(sound.volume);
    log('sound', which + (sound.volume <= -10000 ? ' muted' : ' volume ' + (sound.volume / 100).toFixed(1) + ' dB'));
  } else if (sound.kind === 'ended') {
    stopSound(sound.buffer);
  }
}
