// The service worker: keeps every file of the site in a cache whose name is
// this build's (scripts/web.sh writes the build's hash and its list of files
// in place of the two markers below), and answers from it first, so that the
// page starts from a reload or from the home screen with the network off.
//
// A new build's worker fills its own cache at the next visit and waits; the
// page tells it to take over once it holds both programs (page.js), and it
// then drops the caches of older builds of this same folder.
'use strict';

const BUILD = '@BUILD@';
const FILES = '@FILES@';
const PREFIX = 'numtheory ' + self.registration.scope + ' ';
const CACHE = PREFIX + BUILD;

self.addEventListener('install', (event) => {
  // Fetched from the server whole, not revalidated against the browser's HTTP
  // cache: that may hold an older build's file with the same Last-Modified
  // second (a build deployed within a second of a visit), which a server
  // would confirm with a 304.
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'reload' })))));
});

self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith(PREFIX) && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The page's address carries its program and answers in the query, which
// names no other file.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(request)));
});
