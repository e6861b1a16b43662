import * as api from './api.js';

window.fixture = api;
document.getElementById('status').textContent = 'ready';
window.fixtureReady = true;
