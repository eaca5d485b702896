import '../fonts.css';
import '../toast.css';
import { mountOverlayToast } from '../overlayToast';

mountOverlayToast();
