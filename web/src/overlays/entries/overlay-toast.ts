import '../fonts.css';
import '../base.css';
import '../toast.css';
import { mountOverlayToast } from '../overlayToast';

mountOverlayToast();
