/** Full page loads, behind one object so tests can observe them (jsdom cannot navigate). */
export const pageLoad = {
  to(path: string): void {
    window.location.assign(path);
  },
  reload(): void {
    window.location.reload();
  },
};
