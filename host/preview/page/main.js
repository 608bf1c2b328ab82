// The preview page: shows the frames the host renders, one control per host
// variable, the mouse areas, failure keys, the modules' sounds and reloads,
// and the designer's bench and comparisons on top. Each part is a module of
// its own; this one loads them all, then connects to the host, so that every
// part hears the first state.
import './event_log.js';
import './mouse_areas.js';
import './sound.js';
import './scenario_player.js';
import './element_table.js';
import './pixel_probe.js';
import './keys.js';
import './recorder.js';
import './save_and_copy.js';
import './page_state.js';
import './compare.js';
import './host_panel.js';
import { applyZoom } from './panel_view.js';
import { connect } from './server_events.js';

applyZoom();
connect();
