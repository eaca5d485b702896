/** Every store registers how to return to its initial state; tests reset them all between cases. */
const resets: Array<() => void> = [];

export function registerStoreReset(reset: () => void): void {
  resets.push(reset);
}

export function resetAllStores(): void {
  for (const reset of resets) reset();
}
