import '../fonts.css';
import '../pill.css';
import { mountIdleIndicator } from '../idleIndicator';

mountIdleIndicator();
