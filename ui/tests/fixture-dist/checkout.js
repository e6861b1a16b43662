import * as api from './assets/api.js';
window.fixture = api;
window.fixtureReady = true;
