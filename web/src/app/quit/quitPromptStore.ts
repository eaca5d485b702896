/** State of the PIN prompt that answers a refused window close or the tray's quit item. */
import { create } from 'zustand';
import { registerStoreReset } from '@/lib/storeRegistry';

export type QuitPromptMode = 'close' | 'quit';

interface QuitPromptState {
  mode: QuitPromptMode | null;
  /** The window was hidden before the tray's quit item showed it. */
  wasHidden: boolean;
  openClose(): void;
  openQuit(wasHidden: boolean): void;
  close(): void;
}

const initialData = () => ({ mode: null as QuitPromptMode | null, wasHidden: false });

export const useQuitPromptStore = create<QuitPromptState>()((set) => ({
  ...initialData(),
  openClose: () => set({ mode: 'close' }),
  openQuit: (wasHidden) => set({ mode: 'quit', wasHidden }),
  close: () => set({ mode: null }),
}));

registerStoreReset(() => useQuitPromptStore.setState(initialData()));
